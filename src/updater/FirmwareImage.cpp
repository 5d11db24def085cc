/*
 * Checks a firmware image's record layout by jumping from each 2-byte length to the next record.
 * It stops at the first fault and reports that record's offset and the count of good records
 * before it.
 */
#include "updater/FirmwareImage.h"

namespace zlv {

TImageCheck CheckImageRecords(const QByteArray& image) {
    TImageCheck c;
    if (image.isEmpty()) {
        c.fault = TImageFault::Empty;
        return c;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(image.constData());
    qsizetype pos = 0;
    while (pos < image.size()) {
        c.offset = pos;
        if (image.size() - pos < 2) {
            c.fault = TImageFault::RecordsOverrun;
            return c;
        }
        // The whole size includes the two length bytes: 0x01 0x00 gives 256 + 2 = 258.
        const qsizetype whole = (qsizetype(b[pos]) << 8 | b[pos + 1]) + 2;
        if (whole > kImageTransferBuffer) {
            c.fault = TImageFault::RecordTooLong;
            return c;
        }
        if (whole > image.size() - pos) {
            c.fault = TImageFault::RecordsOverrun;
            return c;
        }
        pos += whole;
        ++c.records;
    }
    c.offset = pos;
    return c;
}

} // namespace zlv
