/*
 * Converts program text to the stored form and back. EncodeVZ upper-cases each character to
 * Windows-1251 and maps it through VZWriteCode. It lays each line out as a frame of a leading
 * 0x20, the line's codes and kLineEnd, padded with 0x20 bytes. SaveLDA then wraps the coded bytes
 * in an LDA stream at kVZLoadAddress. DecodeVZ unpacks that stream with LoadLDA, skips the spaces
 * at the start of each frame, turns kLineEnd into CR LF and maps every other byte through kRead.
 * Both report per-character progress through a ProgressTracker.
 */
#include "converters/ProcessorsVZ.h"

#include "converters/ProcessorsLDA.h"
#include "converters/ProgressTracker.h"
#include "platform/Cp1251.h"

#include <array>
#include <climits>

namespace zlv {
namespace {

constexpr uint8_t kLineEnd = 0x03;
constexpr int kLineWidth = 32;

// Windows-1251 capitals А-Я (0xC0-0xDF) to their codes.
constexpr std::array<uint8_t, 32> kWriteCyrillic = {
    0x61, 0x62, 0x77, 0x67, 0x64, 0x65, 0x76, 0x7A, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70,
    0x72, 0x73, 0x74, 0x75, 0x66, 0x68, 0x63, 0x7E, 0x7B, 0x7D, 0x17, 0x79, 0x78, 0x7C, 0x60, 0x71};

// Code AND 0x7F to a Windows-1251 character.
constexpr std::array<uint8_t, 128> kRead = {
    0x3F, 0x3F, 0x3F, 0x6F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x0A, 0x3F, 0x3F, 0x0D, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x60, 0x3F, 0x3F, 0x3F, 0x3C, 0x3E, 0x3F, 0x6F, 0x3F,
    0x20, 0x21, 0x7E, 0x23, 0xA4, 0x25, 0x26, 0x7E, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x2A, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x7C, 0x5D, 0x5E, 0x5F,
    0xDE, 0xC0, 0xC1, 0xD6, 0xC4, 0xC5, 0xD4, 0xC3, 0xD5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE,
    0xCF, 0xDF, 0xD0, 0xD1, 0xD2, 0xD3, 0xC6, 0xC2, 0xDC, 0xDB, 0xC7, 0xD8, 0xDD, 0xD9, 0xD7, 0x7C};

// The Windows-1251 byte of a character after upper-casing Latin and Cyrillic letters.
uint8_t upperCp1251(char16_t c) {
    // ASCII passes through, with a-z moved down by 32 to A-Z.
    if (c < 0x80) return static_cast<uint8_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
    // а-я sit in the same order as the Windows-1251 capitals, so they map straight to 0xC0-0xDF.
    if (c >= 0x0430 && c <= 0x044F) return static_cast<uint8_t>(0xC0 + (c - 0x0430)); // а-я
    // The 0x0450-0x045F block lies 0x50 above its capitals 0x0400-0x040F, so moving it down lets
    // charToCp1251 give the capital's byte.
    if (c >= 0x0450 && c <= 0x045F)
        c -= 0x50; // ё, є, і ...
    else if (c == 0x0491)
        c = 0x0490; // ґ
    return charToCp1251(QChar(c));
}

} // namespace

uint8_t VZWriteCode(uint8_t c) {
    // Only Cyrillic capitals are remapped; every other byte is written as it is.
    return c >= 0xC0 && c <= 0xDF ? kWriteCyrillic[c - 0xC0] : c;
}

uint8_t VZReadChar(uint8_t code) {
    // The high bit is dropped, so any byte indexes the 128-entry table.
    return kRead[code & 0x7F];
}

TConversionResult EncodeVZ(const QStringList& text, bool del_empty_string, TProgress* progress) {
    TConversionResult r;
    qsizetype n = 0;
    for (const QString& line : text)
        n += line.size() + 2;
    ProgressTracker tracker(progress, n);
    // The tracker is built first so the indicator is reset even for empty text, which returns a
    // result with ok unset.
    if (text.isEmpty()) return r;

    r.allocated = true;
    // Stays as the capacity when encoding fails; on success it becomes the stream size.
    r.capacity = kLdaImageSize; // the block taken for the coded text
    std::array<uint8_t, kVZMaxCoded> coded;
    int o = 0;
    int col = 1;
    int line = 0;
    qsizetype i = 0;
    // The program must fit the image from the load address on; a longer one is refused on the
    // line whose bytes would cross the end.
    auto put = [&](uint8_t b, int on_line) {
        // A byte that would cross the image end fails the call, recording the 1-based line that
        // produced it.
        if (o >= kVZMaxCoded) {
            r.error = {cecTooLong, on_line};
            return false;
        }
        coded[o++] = b;
        return true;
    };
    auto fail = [&] {
        // A failed result still carries the bytes coded so far.
        r.data = QByteArray(reinterpret_cast<const char*>(coded.data()), o);
        return r;
    };
    // The first frame's leading space.
    put(0x20, 1);

    const qsizetype lines = text.size();
    for (qsizetype l = 0; l < lines; ++l) {
        const QString& text_line = text[l];
        const char16_t* s = reinterpret_cast<const char16_t*>(text_line.constData());
        const qsizetype len = text_line.size();
        // Each line's own characters, then its CR LF; more text follows every break but the last.
        for (qsizetype j = 0; j <= len; ++j) {
            bool is_break;
            bool more = true;
            uint8_t c = 0;
            if (j == len) {
                // Counts the CR LF that the progress total adds for each line.
                tracker.step(i += 2);
                is_break = true;
                // After the last line no further frame follows, so the final frame is neither
                // padded nor followed by a space.
                more = l + 1 < lines;
            } else {
                tracker.step(++i);
                const char16_t u = s[j];
                // A CR LF inside one list item breaks the line there, like the end of an item.
                is_break = u == u'\r' && j + 1 < len && s[j + 1] == u'\n';
                if (is_break) {
                    ++j;
                    tracker.step(++i);
                } else if (QChar::isHighSurrogate(u) && j + 1 < len &&
                           QChar::isLowSurrogate(s[j + 1])) {
                    // A surrogate pair is one character, written as a single '?'.
                    c = '?'; // one character without a Windows-1251 form
                    ++j;
                    tracker.step(++i);
                } else {
                    c = upperCp1251(u);
                }
            }
            if (is_break) {
                // With del_empty_string a line with no characters (col still 1) writes no line end
                // and no padding.
                if (col > 1 || !del_empty_string) {
                    if (!put(kLineEnd, line + 1)) return fail();
                    if (more) {
                        // Pads to 32 bytes: for "AB", the space, A, B and the line end leave col
                        // at 4, so 28 spaces follow. A line of 31 or more characters gets no
                        // padding.
                        for (++col; col < kLineWidth; ++col)
                            if (!put(0x20, line + 1)) return fail();
                        col = 0;
                    }
                }
                if (more) {
                    if (!put(0x20, line + 2)) return fail();
                    col = 1;
                }
                ++line;
                continue;
            }
            // Tabs are dropped and take no column.
            if (c == '\t') continue;
            // After upper-casing, a byte above 0xDF has no write code and is refused with its
            // 1-based line.
            if (c > 0xDF) {
                r.error = {cecBadChar, line + 1};
                return fail();
            }
            if (!put(VZWriteCode(c), line + 1)) return fail();
            ++col;
        }
    }

    QByteArray stream;
    stream.reserve(o + 21);
    // The coded text becomes one LDA block at the load address, o bytes long.
    SaveLDA(coded.data(), o, kVZLoadAddress, o, stream);
    r.capacity = stream.size();
    r.data = std::move(stream);
    r.ok = true;
    return r;
}

TConversionResult DecodeVZ(const uint8_t* data, qsizetype count, TProgress* progress) {
    TConversionResult r;
    // Empty or null input returns a result with ok unset; the tracker only resets the indicator.
    if (count <= 0 || !data) {
        ProgressTracker tracker(progress, 0);
        return r;
    }
    TLdaImage image;
    if (!LoadLDA(data, count, image)) {
        ProgressTracker tracker(progress, 0);
        return r;
    }
    const qsizetype from = image.start;
    const qsizetype to = image.end;
    // An image whose end is not past its start decodes to nothing.
    const qsizetype n = to > from ? to - from : 0;
    ProgressTracker tracker(progress, n);

    r.allocated = true;
    // Each stored byte gives at most two text bytes (kLineEnd gives CR LF), so 2n always suffices.
    r.capacity = 2 * n;
    r.data.resize(r.capacity);
    uint8_t* const out = reinterpret_cast<uint8_t*>(r.data.data());
    qsizetype o = 0;
    bool at_line_start = true;
    for (qsizetype k = 0; k < n; ++k) {
        tracker.step(k + 1);
        const uint8_t b = image.bytes[from + k];
        // Skips the frame's leading space and the padding after a line end. Spaces that begin a
        // text line are dropped as well.
        if (b == 0x20 && at_line_start) continue;
        at_line_start = false;
        if (b == kLineEnd) {
            out[o++] = '\r';
            out[o++] = '\n';
            at_line_start = true;
        } else {
            out[o++] = kRead[b & 0x7F];
        }
    }
    // Trims the buffer to the bytes actually written.
    r.data.resize(o);
    r.ok = true;
    return r;
}

} // namespace zlv
