/*
 * Routes each converter through publish, which runs the pure converter and moves its result into
 * one mutex-guarded state shared by the whole process. CopyConversionResult and ConversionError
 * later read that state, so a caller first runs a Write or Read function and then copies out the
 * size it got back. Text-to-binary runs also refresh the error report; binary-to-text runs leave
 * it alone. ConversionTextLines turns converter text bytes back into editor lines.
 */
#include "converters/Processors.h"

#include "platform/Cp1251.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <new>

namespace zlv {
namespace {

// The one conversion buffer and error report of the process.
struct ConversionState {
    std::mutex lock;
    bool has_buffer = false;
    QByteArray data;        // the result at the start of the block
    qsizetype capacity = 0; // the block's size; bytes past the result read as zero
    TConversionError error;
};

// Built on the first call as a function-local static, so every function here shares the same
// buffer and report.
ConversionState& state() {
    static ConversionState s;
    return s;
}

// The report is cleared before converting, so a converter that throws bad_alloc leaves an empty
// report; the buffer, the capacity and the caller's size stay as they were in that case.
template <class Convert> bool publish(bool text_to_binary, int& size, Convert convert) {
    ConversionState& s = state();
    if (text_to_binary) {
        std::lock_guard guard(s.lock);
        s.error = {};
    }
    TConversionResult r;
    try {
        r = convert();
    } catch (const std::bad_alloc&) {
        return false; // the progress indicator is back at 0 already
    }
    // Results reach the caller through an Integer.
    if (r.ok && r.data.size() > INT_MAX) r.ok = false;
    std::lock_guard guard(s.lock);
    if (text_to_binary) s.error = r.error;
    // A converter that refused before taking a block leaves the previous buffer, the capacity and
    // the caller's size untouched; only the report changes.
    if (!r.allocated) return false;
    size = 0;
    s.has_buffer = true;
    s.capacity = r.capacity;
    s.data = std::move(r.data);
    // A failed converter that took a block still replaces the buffer with its partial data, but
    // size stays 0.
    if (!r.ok) return false;
    size = static_cast<int>(s.data.size());
    return true;
}

} // namespace

bool Write2C42(const QStringList& text, bool del_space, bool del_empty_string, TProgress* progress,
               int& size) {
    return publish(true, size,
                   [&] { return Encode2C42(text, del_space, del_empty_string, progress); });
}

bool Read2C42(const uint8_t* data, int count, TProgress* progress, int& size) {
    return publish(false, size, [&] { return Decode2C42(data, count, progress); });
}

bool WriteNC31(const QStringList& text, TProgress* progress, int& size) {
    return publish(true, size, [&] { return EncodeNC31(text, progress); });
}

bool ReadNC31(const uint8_t* data, int count, bool merge, TProgress* progress, int& size) {
    return publish(false, size, [&] { return DecodeNC31(data, count, merge, progress); });
}

bool WriteVZ(const QStringList& text, bool del_empty_string, TProgress* progress, int& size) {
    return publish(true, size, [&] { return EncodeVZ(text, del_empty_string, progress); });
}

bool ReadVZ(const uint8_t* data, int count, TProgress* progress, int& size) {
    return publish(false, size, [&] { return DecodeVZ(data, count, progress); });
}

bool CopyConversionResult(uint8_t* dest, int count) {
    ConversionState& s = state();
    std::lock_guard guard(s.lock);
    // A count up to the capacity is accepted even past the result, and those bytes are
    // zero-filled: with a 10-byte result in a 20-byte block, count 15 copies 10 bytes and zeroes
    // 5, while count 21 fails.
    if (!s.has_buffer || count < 0 || count > s.capacity) return false;
    const qsizetype have = std::min<qsizetype>(count, s.data.size());
    if (have > 0) std::memcpy(dest, s.data.constData(), have);
    if (count > have) std::memset(dest + have, 0, count - have);
    return true;
}

TConversionError ConversionError() {
    ConversionState& s = state();
    std::lock_guard guard(s.lock);
    return s.error;
}

QString ConversionErrorText(int code) {
    // cecNoData, cecTooLong and cecNone all get the general message, like any other code.
    switch (code) {
    case cecFrameNumber:
        return QStringLiteral(u"Неверный номер кадра");
    case cecBadChar:
        return QStringLiteral(u"Неверный символ");
    default:
        return QStringLiteral(u"Ошибка преобразования");
    }
}

QStringList ConversionTextLines(const char* data, qsizetype count) {
    QStringList lines;
    if (!data) return lines;
    QString line;
    // pair drops the one break byte right after a break, whichever it is, so "\n\n" ends only one
    // line while "\r\n\r\n" ends two; a trailing break adds no empty line, and null data gives no
    // lines.
    bool pair = false;
    for (qsizetype i = 0; i < count; ++i) {
        const char b = data[i];
        if (b == '\r' || b == '\n') {
            if (pair) {
                pair = false;
            } else {
                lines.append(line);
                line.clear();
                pair = true;
            }
            continue;
        }
        line.append(cp1251ToChar(static_cast<unsigned char>(b)));
        pair = false;
    }
    if (!line.isEmpty()) lines.append(line);
    return lines;
}

} // namespace zlv
