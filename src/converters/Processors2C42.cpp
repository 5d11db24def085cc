/*
 * Converts between editor text and the 2С42 tape bytes. Encode upper-cases Latin letters, maps
 * each character to its even-parity code, "^" to a blank byte and "BS" to the backspace code, and
 * closes frames with a line feed. Decode walks the bytes back to text with CR LF line ends. Both
 * take a block sized for the worst case up front, write through a raw pointer and shrink the array
 * to the bytes written, so publish gets the capacity and the data separately.
 */
#include "converters/Processors2C42.h"

#include "converters/ProgressTracker.h"

#include <array>
#include <bit>
#include <climits>

namespace zlv {
namespace {

// Bit 7 is set when bits 0-6 hold an odd count of ones, which makes the whole byte even: 'A'
// (0x41, two ones) stays 0x41, while 'C' (0x43, three ones) becomes 0xC3.
constexpr std::array<uint8_t, 128> kParity = [] {
    std::array<uint8_t, 128> t{};
    for (int c = 0; c < 128; ++c)
        t[c] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(c)) & 1 ? c | 0x80 : c);
    return t;
}();

constexpr uint8_t kEndOfFrame = 0x0A;
constexpr uint8_t kBlank = 0x00;
constexpr uint8_t kBackspace = 0x88;
constexpr uint8_t kEndOfMedium = 0x19;

inline char16_t upperLatin(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - 32 : c;
}

// Counts each line plus 2 for its CR LF, which is the length of the joined text; Encode uses it
// both as the progress total and as half the capacity, so {"G1", "X2"} gives 8.
qsizetype joinedLength(const QStringList& text) {
    qsizetype n = 0;
    for (const QString& line : text)
        n += line.size() + 2;
    return n;
}

} // namespace

uint8_t Set7thParityBit(uint8_t c) {
    return kParity[c & 0x7F];
}

TConversionResult Encode2C42(const QStringList& text, bool del_space, bool del_empty_string,
                             TProgress* progress) {
    TConversionResult r;
    const qsizetype n = joinedLength(text);
    ProgressTracker tracker(progress, n);
    if (text.isEmpty()) return r;
    // Every character yields at most two bytes; the result length must fit an Integer.
    if (n > (INT_MAX - 2) / 2) return r;

    r.allocated = true;
    r.capacity = 2 * n;
    r.data.resize(r.capacity);
    uint8_t* const out = reinterpret_cast<uint8_t*>(r.data.data());
    qsizetype o = 0;
    qsizetype frame_len = 0;
    bool after_blank = false;
    int line = 0;
    qsizetype i = 0; // 1-based position in the joined text, for progress

    // A line break: blanks already ended the frame; otherwise end it, or write an empty frame.
    auto lineBreak = [&] {
        if (!after_blank) {
            if (frame_len > 0) {
                out[o++] = kEndOfFrame;
                frame_len = 0;
            } else if (!del_empty_string) {
                out[o++] = kEndOfFrame;
            }
        }
        after_blank = false;
        ++line;
    };

    for (const QString& text_line : text) {
        const char16_t* s = reinterpret_cast<const char16_t*>(text_line.constData());
        const qsizetype len = text_line.size();
        // Within a line only; the text after a line's last character is always its CR LF.
        for (qsizetype j = 0; j < len; ++j) {
            tracker.step(++i);
            const char16_t c = upperLatin(s[j]);
            // A tab or a dropped space after "^" clears after_blank, so the next line break writes
            // a line feed again.
            if (c == u'\t' || (c == u' ' && del_space)) {
                after_blank = false;
                continue;
            }
            // A blank first closes an open frame with a line feed, unless it follows another
            // blank, so "G1^^" gives 'G', '1', a line feed and two blanks.
            if (c == u'^') {
                if (!after_blank && frame_len > 0) {
                    out[o++] = kEndOfFrame;
                    frame_len = 0;
                }
                out[o++] = kBlank;
                ++frame_len;
                after_blank = true;
                continue;
            }
            if (c == u'\r' && j + 1 < len && s[j + 1] == u'\n') {
                lineBreak();
                ++j;
                tracker.step(++i);
                continue;
            }
            after_blank = false;
            // Only "BS", in either case, becomes one backspace byte; a lone B stays a letter.
            if (c == u'B' && j + 1 < len && upperLatin(s[j + 1]) == u'S') {
                out[o++] = kBackspace;
                ++frame_len;
                ++j;
                tracker.step(++i);
                continue;
            }
            // The reported line counts the line breaks passed, 1-based, and data keeps the bytes
            // written so far; allocated is already true, so publish stores that partial result.
            if (c > 0x7F) {
                r.error = {cecBadChar, line + 1};
                r.data.resize(o);
                return r;
            }
            out[o++] = kParity[c];
            ++frame_len;
        }
        tracker.step(i += 2);
        lineBreak();
    }
    r.data.resize(o);
    if (o == 0) {
        r.error = {cecNoData, line + 1};
        return r;
    }
    r.ok = true;
    return r;
}

TConversionResult Decode2C42(const uint8_t* data, qsizetype count, TProgress* progress) {
    TConversionResult r;
    ProgressTracker tracker(progress, count);
    if (count <= 0 || !data) return r;
    if (count > (INT_MAX - 2) / 2) return r;

    r.allocated = true;
    // A blank at each end of the data can each add a line break to the two bytes per byte.
    r.capacity = 2 * count + 2;
    r.data.resize(r.capacity);
    uint8_t* const out = reinterpret_cast<uint8_t*>(r.data.data());
    qsizetype o = 0;
    // Set by an end of frame that is followed by a blank, or by a blank as the first byte; the CR
    // LF then goes after the last blank of the run. So the bytes 'G', line feed, blank, blank, 'X'
    // give "G^^", CR LF, "X".
    bool pending_break = false;
    const qsizetype last = count - 1;
    for (qsizetype i = 0; i < count; ++i) {
        tracker.step(i + 1);
        const uint8_t b = data[i];
        switch (b) {
        case kEndOfFrame:
            // Blanks after an end of frame stay on that frame's line.
            if (i < last && data[i + 1] == kBlank) {
                pending_break = true;
            } else {
                out[o++] = '\r';
                out[o++] = '\n';
            }
            break;
        case kBlank:
            if (i == 0) pending_break = true;
            out[o++] = '^';
            if (i < last && data[i + 1] != kBlank && pending_break) {
                out[o++] = '\r';
                out[o++] = '\n';
                pending_break = false;
            }
            break;
        // The end-of-medium byte becomes two text bytes, 0x8A and 0x8D.
        case kEndOfMedium:
            out[o++] = 0x8A;
            out[o++] = 0x8D;
            break;
        case kBackspace:
            out[o++] = 'B';
            out[o++] = 'S';
            break;
        default:
            // Any other byte keeps its low 7 bits, which drops the parity bit.
            out[o++] = b & 0x7F;
        }
    }
    if (o > 0 && out[o - 1] == '^') {
        out[o++] = '\r';
        out[o++] = '\n';
    }
    Q_ASSERT(o <= r.capacity);
    r.data.resize(o);
    r.ok = o > 0;
    return r;
}

} // namespace zlv
