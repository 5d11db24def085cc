#pragma once
// When an entry's text becomes its binary form and back, without a window: the converter of the
// project type, the result stored in the catalog, and the validity flags and error code each
// outcome leaves. The window adds the progress window and the operator's messages.

#include "app/core/ProjectTransfer.h"
#include "device/DeviceCatalog.h"
#include "platform/Progress.h"

#include <QString>

namespace zlv {

// The window's processing options.
struct TPipelineOptions {
    bool need_proc = true;
    int processor_type = 0; // 0 = 2С42 / 2Р22, 1 = НЦ-31 / МС-2109
    bool vz_200 = false;
    bool del_space = true;
    bool del_empty_string = true;
    bool merge_wrd_cmd = false;
};

// The converter's name as the progress window shows it: "2C42/2Р22", "2C42 ВЗ-20х",
// "НЦ-31/МС-2109", or "-" for a project type without one.
QString ConverterName(const TPipelineOptions& options);

// Whether the entry's binary form is turned into text: it has one, and processing is on for the
// project and the entry.
bool ReadConverts(const TDevCatalogEntry& entry, const TPipelineOptions& options);
// Whether the entry's text is turned into its binary form: processing on for project and entry.
bool WriteConverts(const TDevCatalogEntry& entry, const TPipelineOptions& options);

// Binary form to text. Clears the text's validity first; on success the entry's text is the
// converter's output, text valid, error cleared; a failure leaves the text empty and marks the
// entry with feProcessError. True when a text was produced.
bool ReadPostprocess(TDeviceCatalog& catalog, int item, const TPipelineOptions& options,
                     TProgress* progress);

// Text to binary form. Clears the binary validity first; on success stores the new binary form
// (binary valid, error cleared); on failure keeps the old binary form, marks the entry with
// feProcessError and gives the code, line and operator's message.
bool WritePostprocess(TDeviceCatalog& catalog, int item, const TPipelineOptions& options,
                      TProgress* progress, TConversionFailure& failure);

} // namespace zlv
