#pragma once
// What one converter produces before the result reaches the process-wide conversion buffer.

#include <QByteArray>

namespace zlv {

// Codes of the conversion error report.
enum TConvErrorCode : int {
    cecNone = 0,        // no error; also a general failure such as an empty list of lines
    cecFrameNumber = 3, // invalid frame number (НЦ-31 / МС-2109)
    cecBadChar = 4,     // invalid character
    cecNoData = 5,      // the text produces no bytes
    cecTooLong = 6,     // the program does not fit the controller's memory
};

struct TConversionError {
    int code = cecNone;
    int line = 0; // 1-based text line on which the converter stopped
};

struct TConversionResult {
    bool ok = false;
    // False when the converter refused before taking a new block: the previous result stays.
    bool allocated = false;
    // Size of the block the converter takes for its result; data never grows beyond it.
    qsizetype capacity = 0;
    // The result; after a failure, whatever was written before the converter stopped.
    QByteArray data;
    TConversionError error; // set by the text-to-binary converters only
};

} // namespace zlv
