#pragma once
// The firmware images the updater carries: a sequence of records laid end to end, each a 2-byte
// length L (most significant byte first) and L bytes, sent whole to the programmer's loader.

#include <QByteArray>
#include <QString>

namespace zlv {

// The loader's transfer buffer: a record with its length bytes must fit it.
constexpr int kImageTransferBuffer = 2047;

enum class TImageFault {
    None,
    Empty,          // no record at all
    RecordTooLong,  // a record does not fit the transfer buffer
    RecordsOverrun, // the last record runs past the end of the image
};

struct TImageCheck {
    TImageFault fault = TImageFault::None;
    qsizetype offset = 0; // where the faulty record starts
    int records = 0;      // records found before the fault (all of them when none)
};

// Walks the whole image before anything of it is sent, so a damaged image is refused instead of
// leaving the programmer with part of a firmware.
TImageCheck CheckImageRecords(const QByteArray& image);

} // namespace zlv
