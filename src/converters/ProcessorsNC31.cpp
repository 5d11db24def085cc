/*
 * Converts between program text and the НЦ-31 memory image, a run of 32-bit word slots, each
 * holding an address code with flag bits and a 24-bit value. EncodeNC31 fills every slot with the
 * empty word, then feeds the lines in order to one NC31Writer, whose slot cursor and open-comment
 * state carry over from line to line; it stops at the first error or at a "^" line. DecodeNC31
 * walks the words back into lines that start with their slot number. Both directions share the
 * BCD, byte-swap and value-packing helpers.
 */
#include "converters/ProcessorsNC31.h"

#include "converters/ProgressTracker.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace zlv {
namespace {

// Flag byte: bit 7 marks a word that ends its frame, bit 6 the quote, bits 4-5 the modifier and
// bits 0-3 the address code.
constexpr uint8_t kEndOfFrameBit = 0x80;
constexpr uint8_t kQuoteBit = 0x40;
constexpr uint8_t kModGreater = 0x10; // ">"
constexpr uint8_t kModLess = 0x20;    // "<"
constexpr uint8_t kModHash = 0x30;    // "#"

struct Address {
    char16_t letter;
    uint8_t code;
    bool quote; // U and W are X and Z with the quote bit
    bool coordinate;
};
// The order in which a word is searched for its address letter.
constexpr Address kAddresses[] = {
    {u'X', 1, false, true},  {u'U', 1, true, true},   {u'Z', 2, false, true},
    {u'W', 2, true, true},   {u'P', 7, false, true},  {u'F', 8, false, true},
    {u'G', 3, false, false}, {u'M', 4, false, false}, {u'S', 5, false, false},
    {u'T', 6, false, false},
};
// Letters by address code, for reading; code 0 and codes above 8 are invalid.
constexpr char kLetters[9] = {0, 'X', 'Z', 'G', 'M', 'S', 'T', 'P', 'F'};
constexpr bool isCoordinate(int code) {
    return code == 1 || code == 2 || code == 7 || code == 8;
}

// What trimming removes: spaces and control characters.
inline bool isBlank(char16_t c) {
    return c <= 0x20;
}
inline bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
inline bool isValueChar(char16_t c) {
    return isDigit(c) || c == u'"' || c == u'#' || c == u'*' || c == u'-' || c == u'<' || c == u'>';
}

// A decimal integer with an optional sign, blanks around it allowed, within the Integer range.
bool parseInteger(const char16_t* b, const char16_t* e, int& value) {
    while (b < e && isBlank(*b))
        ++b;
    while (e > b && isBlank(e[-1]))
        --e;
    bool negative = false;
    if (b < e && (*b == u'-' || *b == u'+')) negative = *b++ == u'-';
    if (b == e) return false;
    long long v = 0;
    for (; b < e; ++b) {
        if (!isDigit(*b)) return false;
        v = v * 10 + (*b - u'0');
        // The bound INT_MAX + 1 lets "-2147483648" through, and the later range check rejects it
        // when positive. A lone sign, or blanks only, give false.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

void eraseFirst(std::u16string& s, char16_t c, bool& found) {
    const auto at = s.find(c);
    found = at != std::u16string::npos;
    if (found) s.erase(at, 1);
}

struct Word {
    qsizetype begin;
    qsizetype end;
};

// Encodes one program text line at a time into the image; scratch buffers are reused.
class NC31Writer {
public:
    explicit NC31Writer(uint8_t* image) : image_(image) {}

    // Returns cecNone, or the error code for this line. stop is set at a "^" line.
    int line(const QString& text_line, bool& stop) {
        const char16_t* s = reinterpret_cast<const char16_t*>(text_line.constData());
        qsizetype b = 0;
        qsizetype e = text_line.size();
        while (b < e && isBlank(s[b]))
            ++b;
        while (e > b && isBlank(s[e - 1]))
            --e;
        if (b == e) return cecNone;

        // Comments run from "(" through the next ")", also across lines; they do not nest.
        buf_.clear();
        // in_comment_ survives between calls, so a "(" left open swallows the following lines up
        // to the next ")". Letters a-z are upper-cased here, so later code sees only capitals.
        for (qsizetype k = b; k < e; ++k) {
            const char16_t c = s[k];
            if (in_comment_) {
                if (c == u')') in_comment_ = false;
            } else if (c == u'(') {
                in_comment_ = true;
            } else {
                buf_.push_back(c >= u'a' && c <= u'z' ? c - 32 : c);
            }
        }
        // These checks look at the first character left after comments, which may be a blank:
        // "(c);X1" is skipped, but "(c) ;X1" goes on and fails as a bad character.
        if (buf_.empty() || buf_[0] == u';' || buf_[0] == u'%') return cecNone;
        if (buf_[0] == u'^') {
            stop = true;
            return cecNone;
        }
        const int split = splitWords();
        if (split != cecNone) return split;
        for (size_t k = 0; k < words_.size(); ++k) {
            const int rc = word(words_[k], k + 1 == words_.size());
            if (rc != cecNone) return rc;
        }
        return cecNone;
    }

private:
    // Each word ends with the first run of value characters; letters before it belong to it.
    int splitWords() {
        // Traced on "G1X-20 F100": the value runs end after "1", after "-20" and at the line's
        // end, giving the words G1, X-20 and F100. When no value run ends before the line does,
        // the rest is one word, so a trailing "G" alone becomes a word without a value.
        words_.clear();
        const char16_t* s = buf_.data();
        qsizetype b = 0;
        const qsizetype end = static_cast<qsizetype>(buf_.size());
        for (;;) {
            qsizetype e = end;
            while (b < e && isBlank(s[b]))
                ++b;
            while (e > b && isBlank(s[e - 1]))
                --e;
            // A line of nothing but comments and blanks holds no word.
            if (b == e) return cecNone;
            if (s[b] == u'-' || isDigit(s[b])) return cecBadChar; // a value without an address
            qsizetype p = b;
            while (p < e && s[p] != u'-' && !isDigit(s[p]))
                ++p;
            qsizetype q = p;
            while (q < e && isValueChar(s[q]))
                ++q;
            if (q >= e) {
                words_.push_back({b, e});
                return cecNone;
            }
            qsizetype wb = b;
            qsizetype we = q;
            while (wb < we && isBlank(s[wb]))
                ++wb;
            while (we > wb && isBlank(s[we - 1]))
                --we;
            if (wb < we) words_.push_back({wb, we});
            b = q;
        }
    }

    // An N word only moves the slot cursor, and only to a slot that still holds the empty word.
    // Other words take the first address letter found in kAddresses order, so "GX1" takes X and
    // leaves "G1", which then fails to parse.
    int word(const Word& w, bool last_of_line) {
        const char16_t* s = buf_.data() + w.begin;
        const qsizetype len = w.end - w.begin;
        if (s[0] == u'N') {
            int number = 0;
            if (!parseInteger(s + 1, s + len, number) || number < 0 || number >= kNC31Slots ||
                getLE32(image_ + 4 * number) != InvWrd(kNC31EmptyWord))
                return cecFrameNumber;
            slot_ = number;
            return cecNone;
        }
        word_.assign(s, s + len);
        const Address* address = nullptr;
        for (const Address& a : kAddresses) {
            const auto at = word_.find(a.letter);
            if (at != std::u16string::npos) {
                address = &a;
                word_.erase(at, 1);
                break;
            }
        }
        if (!address) return cecBadChar;
        uint8_t flags = kEndOfFrameBit | address->code;
        if (address->quote) flags |= kQuoteBit;
        bool found = false;
        // Only the first of each modifier is removed; "<" and ">" together set the same bits as
        // "#", and the decoder prints a single modifier.
        eraseFirst(word_, u'<', found);
        if (found) flags |= kModLess;
        eraseFirst(word_, u'>', found);
        if (found) flags |= kModGreater;
        eraseFirst(word_, u'"', found);
        if (found) flags |= kQuoteBit;
        eraseFirst(word_, u'#', found);
        if (found) flags |= kModHash;
        eraseFirst(word_, u'*', found);
        // Only the last word of a line without "*" keeps the end-of-frame bit, so "X10 Z20" stores
        // X10 without it and Z20 with it.
        if (found) flags &= ~kEndOfFrameBit;
        if (!last_of_line) flags &= ~kEndOfFrameBit;

        // For "X-150", flags are 0x81 and n = -150, whose low 24 bits 0xFFFF6A add_num packs in;
        // "S1200" is packed as BCD 0x001200.
        uint32_t value = static_cast<uint32_t>(flags) << 16;
        if (!word_.empty()) {
            int n = 0;
            if (!parseInteger(word_.data(), word_.data() + word_.size(), n)) return cecBadChar;
            if (address->coordinate)
                add_num(n, value);
            else
                add_BCD(n, value);
        }
        // The image has no room past the last slot; nothing may be stored beyond it.
        if (slot_ >= kNC31Slots) return cecTooLong;
        setLE32(image_ + 4 * slot_, InvWrd(value));
        ++slot_;
        return cecNone;
    }

    uint8_t* image_;
    int slot_ = 0;
    bool in_comment_ = false;
    std::u16string buf_;
    std::u16string word_;
    std::vector<Word> words_;
};

// Appends the decimal digits of v (no leading zeros) at p; returns the new end.
char* appendDecimal(char* p, uint32_t v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

} // namespace

// Takes six decimal digits from the 100000s place down, so 1234 gives 0x001234.
int intToBCD(int n) {
    int result = 0;
    int power = 100000;
    for (int k = 5; k >= 0; --k, power /= 10) {
        const int digit = (n / power) & 0xF;
        n -= digit * power;
        result |= digit << (4 * k);
    }
    return result;
}

// Reads six nibbles as decimal digits, lowest first; a nibble above 9 is not rejected, so 0x00000A
// reads as 10.
int BCDToint(int v) {
    int result = 0;
    int power = 1;
    for (int k = 0; k < 6; ++k, power *= 10)
        result += ((v >> (4 * k)) & 0xF) * power;
    return result;
}

// Reverses the byte order, so 0x11223344 becomes 0x44332211, and applying it twice gives the word
// back.
uint32_t InvWrd(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// ORs the value's low 24 bits into w with the bytes moved: bits 16-23 go to 24-31, bits 0-7 to
// 8-15 and bits 8-15 to 0-7, which leaves bits 16-23 for the flags. Always returns true.
bool add_num(int n, uint32_t& w) {
    const uint32_t u = static_cast<uint32_t>(n); // two's complement: the low 24 bits count
    w |= ((u & 0xFF0000) << 8) | ((u & 0xFF) << 8) | ((u & 0xFF00) >> 8);
    return true;
}

bool add_BCD(int n, uint32_t& w) {
    if (n < 0) return false;
    return add_num(intToBCD(n), w);
}

TConversionResult EncodeNC31(const QStringList& text, TProgress* progress) {
    TConversionResult r;
    ProgressTracker tracker(progress, text.size());
    // Empty text takes no block, so publish keeps the previous buffer and reports false with
    // cecNone.
    if (text.isEmpty()) return r;

    r.allocated = true;
    r.capacity = kNC31ImageSize;
    r.data.resize(kNC31ImageSize);
    uint8_t* const image = reinterpret_cast<uint8_t*>(r.data.data());
    // Every slot starts as the empty word, which the N check in NC31Writer tests for; the two
    // words after the last slot are zeroed.
    for (int s = 0; s < kNC31Slots; ++s)
        setLE32(image + 4 * s, InvWrd(kNC31EmptyWord));
    setLE32(image + 4 * kNC31Slots, 0);
    setLE32(image + 4 * (kNC31Slots + 1), 0);

    NC31Writer writer(image);
    for (qsizetype l = 0; l < text.size(); ++l) {
        tracker.step(l + 1);
        bool stop = false;
        const int rc = writer.line(text[l], stop);
        if (rc != cecNone) {
            // The error line is the 1-based index in the list, capped to int.
            r.error = {rc, static_cast<int>(std::min<qsizetype>(l + 1, INT_MAX))};
            return r;
        }
        if (stop) break;
    }
    r.ok = true;
    return r;
}

TConversionResult DecodeNC31(const uint8_t* data, qsizetype count, bool merge,
                             TProgress* progress) {
    TConversionResult r;
    // A partial trailing word counts, so 10 bytes make 3 words.
    const qsizetype words = count > 0 ? (count + 3) / 4 : 0;
    const qsizetype read_slots = std::min<qsizetype>(words, kNC31ReadSlots);
    ProgressTracker tracker(progress, read_slots);
    if (count <= 0 || !data) return r;

    r.allocated = true;
    // Six bytes per input byte cover 24 per whole word; a trailing partial word is read as a
    // whole one, so the block also holds 24 bytes for each word read.
    const qsizetype per_byte = count <= INT_MAX / 6 ? 6 * count : 0;
    r.capacity = std::max<qsizetype>(per_byte, 24 * read_slots);
    r.data.resize(r.capacity);
    char* const out = r.data.data();
    qsizetype o = 0;

    // A word adds at most 11 characters, and merging stops once a line passes 116, so no line here
    // grows past 131 of the 192.
    char line[192];
    char* l = line;
    bool in_frame = false;
    for (qsizetype s = 0; s < read_slots; ++s) {
        tracker.step(s + 1);
        // A trailing partial word reads its missing bytes as zero.
        uint8_t b[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k)
            if (4 * s + k < count) b[k] = data[4 * s + k];
        // All-zero words, and words whose only set bit is bit 7 of byte 1, are skipped; a frame in
        // progress continues across them.
        if ((b[0] | b[1] | b[2] | b[3]) == 0) continue;
        if (b[0] == 0 && b[1] == 0x80 && b[2] == 0 && b[3] == 0) continue;

        // A frame's first word starts its line with the slot index as four digits (mod 10000), so
        // slot 7 gives "N0007 ".
        if (!in_frame) {
            l = line;
            *l++ = 'N';
            *l++ = static_cast<char>('0' + s / 1000 % 10);
            *l++ = static_cast<char>('0' + s / 100 % 10);
            *l++ = static_cast<char>('0' + s / 10 % 10);
            *l++ = static_cast<char>('0' + s % 10);
            *l++ = ' ';
        }
        const uint8_t flags = b[1];
        // The value's bytes come from byte 0 (high), then byte 3, then byte 2 (low).
        const uint32_t value = (uint32_t(b[0]) << 16) | (uint32_t(b[3]) << 8) | b[2];
        if (flags & kQuoteBit) *l++ = '"';
        const int code = flags & 0x0F;
        // An invalid address ends the text at the last complete line.
        if (code == 0 || code > 8) {
            l = line;
            in_frame = false;
            break;
        }
        *l++ = kLetters[code];
        switch (flags & kModHash) {
        case kModHash:
            *l++ = '#';
            break;
        case kModGreater:
            *l++ = '>';
            break;
        case kModLess:
            *l++ = '<';
            break;
        default:
            break;
        }
        if (isCoordinate(code)) {
            // Coordinates are 24-bit two's complement: 0xFFFF6A is at least 0x800000 and prints as
            // -150.
            if (value >= 0x800000) {
                *l++ = '-';
                l = appendDecimal(l, 0x1000000 - value);
            } else {
                l = appendDecimal(l, value);
            }
        } else {
            l = appendDecimal(l, static_cast<uint32_t>(BCDToint(static_cast<int>(value))));
        }

        const bool end_of_frame = flags & kEndOfFrameBit;
        // With merge, X100 without the end bit followed by Z50 with it gives "N0000 X100 Z50".
        // Without merge it gives "N0000 X100*" and "N0001 Z50", where the "*" is the one the
        // encoder reads.
        if (!end_of_frame && merge && l - line <= 116) {
            *l++ = ' ';
            in_frame = true;
            continue;
        }
        if (!end_of_frame) *l++ = '*';
        *l++ = '\r';
        *l++ = '\n';
        const qsizetype len = l - line;
        std::copy(line, l, out + o);
        o += len;
        l = line;
        in_frame = false;
    }
    // A merged frame still open at the end is written with its trailing space and a CR LF.
    if (l != line) {
        *l++ = '\r';
        *l++ = '\n';
        std::copy(line, l, out + o);
        o += l - line;
    }
    Q_ASSERT(o <= r.capacity);
    r.data.resize(o);
    // Input whose words are all skipped gives nothing and fails, yet its empty block still
    // replaces the previous buffer in publish.
    r.ok = o > 0;
    return r;
}

} // namespace zlv
