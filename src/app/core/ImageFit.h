#pragma once
// Whether a raw image file may be written to a module: one larger than the module is always
// refused (its end would be cut off); a smaller one leaves the rest of the module erased, so the
// operator must agree first. Both before anything is erased.

#include <QString>

namespace zlv {

enum class TImageFit { Exact, Smaller, Larger };

TImageFit ImageFit(qint64 file_size, qint64 module_size);

// The operator's message refusing a larger image, naming both sizes.
QString ImageLargerMessage(qint64 file_size, qint64 module_size);
// The question before a smaller image is written, naming both sizes.
QString ImageSmallerQuestion(qint64 file_size, qint64 module_size);

} // namespace zlv
