#pragma once
// The progress window while a program converts: caption "Обработка...", the converter's name,
// Cancel disabled (a conversion cannot be cancelled), centred on the main window, the hourglass.
// Everything is undone when the scope ends, also by an exception.

#include "platform/Progress.h"

#include <QString>

namespace zlv {

class TZLV_main_form;

class TConversionProgress : public TProgress {
public:
    TConversionProgress(TZLV_main_form& form, const QString& name);
    ~TConversionProgress() override;
    TConversionProgress(const TConversionProgress&) = delete;
    TConversionProgress& operator=(const TConversionProgress&) = delete;

    void SetPosition(int percent) override;

private:
    TZLV_main_form& form_;
};

} // namespace zlv
