// Any bytes as a text file of unknown encoding: a byte-order mark decides, valid UTF-8 stays
// UTF-8, anything else is Windows-1251, which maps every byte to exactly one character.

#include "FuzzAssert.h"
#include "platform/Cp1251.h"

#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = zlv::decodeTextFile(bytes);

    const bool bom = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
                     bytes.startsWith("\xFE\xFF") ||
                     bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
    if (!bom) {
        // The whole file at once: a sequence cut off at the end makes it invalid too.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString as_utf8 = utf8(bytes);
        if (!utf8.hasError()) {
            FUZZ_CHECK(text == as_utf8);
        } else {
            FUZZ_CHECK(text.size() == bytes.size());
            FUZZ_CHECK(zlv::toCp1251(text) == bytes); // every byte comes back
        }
    }
    return 0;
}
