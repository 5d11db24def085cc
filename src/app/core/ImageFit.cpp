/*
 * Compares an image file's size with the module's, and words the operator's refusal or question
 * with both sizes filled in through QString::arg.
 */
#include "app/core/ImageFit.h"

namespace zlv {

TImageFit ImageFit(qint64 file_size, qint64 module_size) {
    // Equal sizes fall through to Exact; of the three results, only Smaller calls for the
    // operator's consent.
    if (file_size > module_size) return TImageFit::Larger;
    if (file_size < module_size) return TImageFit::Smaller;
    return TImageFit::Exact;
}

QString ImageLargerMessage(qint64 file_size, qint64 module_size) {
    return QStringLiteral("Образ занимает %1 байт, а МП вмещает %2 байт. Образ не записан.")
        .arg(file_size)
        .arg(module_size);
}

QString ImageSmallerQuestion(qint64 file_size, qint64 module_size) {
    return QStringLiteral("Образ занимает %1 байт, а МП вмещает %2 байт: остаток МП будет стёрт. "
                          "Записать образ?")
        .arg(file_size)
        .arg(module_size);
}

} // namespace zlv
