// Any text through every writer and back through its reader, and through the frame operations.
// A writer either succeeds with a result its reader takes, or names an error and a line.

#include "FuzzCheck.h"
#include "platform/Cp1251.h"

#include <QString>

namespace {

QStringList linesOf(const uint8_t* data, size_t size) {
    // The first byte picks the options; the rest is the text, one line per CR LF.
    const QString text = zlv::decodeTextFile(
        QByteArray(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size) - 1));
    return text.split(QStringLiteral("\r\n"));
}

void checkError(const zlv::TConversionResult& r, const QStringList& lines) {
    if (r.ok) {
        FUZZ_CHECK(r.error.code == zlv::cecNone);
        return;
    }
    if (lines.isEmpty()) return;
    FUZZ_CHECK(r.error.code != zlv::cecNone);
    FUZZ_CHECK(r.error.line >= 1);
    FUZZ_CHECK(r.error.line <= lines.size() + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const bool a = data[0] & 1;
    const bool b = data[0] & 2;
    const QStringList lines = linesOf(data, size);

    const zlv::TConversionResult c42 = zlv::Encode2C42(lines, a, b, nullptr);
    checkResult(c42);
    checkError(c42, lines);
    if (c42.ok) {
        const auto back = zlv::Decode2C42(reinterpret_cast<const uint8_t*>(c42.data.constData()),
                                          c42.data.size(), nullptr);
        FUZZ_CHECK(back.ok);
    }

    const zlv::TConversionResult nc = zlv::EncodeNC31(lines, nullptr);
    checkResult(nc);
    checkError(nc, lines);
    if (nc.ok) FUZZ_CHECK(nc.data.size() == zlv::kNC31ImageSize);

    const zlv::TConversionResult vz = zlv::EncodeVZ(lines, b, nullptr);
    checkResult(vz);
    checkError(vz, lines);
    if (vz.ok) {
        FUZZ_CHECK(vz.data.size() <= zlv::kVZMaxCoded + 21);
        const auto back = zlv::DecodeVZ(reinterpret_cast<const uint8_t*>(vz.data.constData()),
                                        vz.data.size(), nullptr);
        FUZZ_CHECK(back.ok);
    }

    QStringList edited = lines;
    switch (data[0] >> 2 & 7) {
    case 0:
        zlv::AddNULL(edited, nullptr);
        break;
    case 1:
        zlv::RemoveNULL(edited, nullptr);
        break;
    case 2:
        zlv::RemoveSpace(edited, nullptr);
        break;
    case 3:
        zlv::RemoveNum(edited, nullptr);
        break;
    default:
        zlv::RemoveNum(edited, nullptr);
        zlv::SetNewNum(edited, nullptr);
    }
    return 0;
}
