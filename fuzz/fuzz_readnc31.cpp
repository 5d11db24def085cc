// Any bytes as an НЦ-31 / МС-2109 image, read by word and merged.

#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    for (bool merge : {false, true}) {
        const zlv::TConversionResult r =
            zlv::DecodeNC31(data, static_cast<qsizetype>(size), merge, nullptr);
        checkResult(r);
        // Text lines never grow past what the reader promises.
        const QStringList lines = zlv::ConversionTextLines(r.data.constData(), r.data.size());
        for (const QString& line : lines)
            FUZZ_CHECK(line.size() <= 6 + 128);
        int out = -1;
        checkPublished(zlv::ReadNC31(data, static_cast<int>(size), merge, nullptr, out), out);
    }
    return 0;
}
