/*
 * Connects catalog entries to the converters. ReadPostprocess turns an entry's program bytes into
 * text lines; WritePostprocess turns its text lines into a new program buffer. Both pick the
 * converter by processor_type (0 splits on vz_200, 1 is НЦ-31), take the result through
 * CopyConversionResult once the converter reports a size, and set the entry's valid and error
 * flags.
 */
#include "app/core/ConversionPipeline.h"

#include "converters/Processors.h"

#include <memory>

namespace zlv {

QString ConverterName(const TPipelineOptions& options) {
    switch (options.processor_type) {
    case 0:
        return options.vz_200 ? QStringLiteral(u"2C42 ВЗ-20х") : QStringLiteral(u"2C42/2Р22");
    case 1:
        return QStringLiteral(u"НЦ-31/МС-2109");
    default:
        return QStringLiteral(u"-");
    }
}

bool ReadConverts(const TDevCatalogEntry& entry, const TPipelineOptions& options) {
    return entry.p_buffer && options.need_proc && entry.need_p_proc;
}

bool WriteConverts(const TDevCatalogEntry& entry, const TPipelineOptions& options) {
    return options.need_proc && entry.need_p_proc;
}

bool ReadPostprocess(TDeviceCatalog& catalog, int item, const TPipelineOptions& options,
                     TProgress* progress) {
    // Text validity is cleared first, so every early return leaves the text marked invalid.
    catalog.FileTxtValidClear(item);
    TDevCatalogEntry entry = catalog.Catalog(item);
    // When no conversion applies, for example without a program buffer, the result is false
    // without setting an error.
    if (!ReadConverts(entry, options)) return false;

    // The text list is shared with the stored entry: clearing it here clears the entry's.
    if (!entry.text) {
        // The new list is stored in the catalog so that the lines written below reach the entry.
        entry.text = std::make_shared<QStringList>();
        catalog.SetCatalog(item, entry);
    }
    entry.text->clear();
    const QByteArray bytes = programBytes(entry);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const int count = static_cast<int>(bytes.size());
    int size = 0;
    bool ok = false;
    switch (options.processor_type) {
    case 0:
        ok = options.vz_200 ? ReadVZ(data, count, progress, size)
                            : Read2C42(data, count, progress, size);
        break;
    case 1:
        ok = ReadNC31(data, count, options.merge_wrd_cmd, progress, size);
        break;
    default:
        break; // no converter for this project type
    }
    // A failed run forces size 0, so no partial result is copied.
    if (!ok) size = 0;
    if (size >= 1) {
        // The buffer is zero-filled at the reported size for CopyConversionResult to fill.
        QByteArray block(size, '\0');
        if (CopyConversionResult(reinterpret_cast<uint8_t*>(block.data()), size)) {
            *entry.text = ConversionTextLines(block.constData(), block.size());
            catalog.FileTxtValidSet(item);
            catalog.FileErrorClear(item);
            return true;
        }
    }
    // Reached when the converter failed, reported no data, or the copy failed.
    catalog.FileErrorSet(item, feProcessError);
    return false;
}

bool WritePostprocess(TDeviceCatalog& catalog, int item, const TPipelineOptions& options,
                      TProgress* progress, TConversionFailure& failure) {
    failure = {};
    TDevCatalogEntry entry = catalog.Catalog(item);
    // Binary validity is cleared even for an entry that does not convert.
    catalog.FileBinValidClear(item);
    if (!WriteConverts(entry, options)) return false;

    // A missing text list converts as an empty one.
    const QStringList text = entry.text ? *entry.text : QStringList();
    int size = 0;
    bool ok = false;
    // ran becomes false only for an unknown processor type, which keeps the failure report at its
    // defaults.
    bool ran = true;
    switch (options.processor_type) {
    case 0:
        ok = options.vz_200
                 ? WriteVZ(text, options.del_empty_string, progress, size)
                 : Write2C42(text, options.del_space, options.del_empty_string, progress, size);
        break;
    case 1:
        ok = WriteNC31(text, progress, size);
        break;
    default:
        ran = false;
        break;
    }
    if (ok && size > 0) {
        auto block = std::make_shared<QByteArray>(size, '\0');
        if (CopyConversionResult(reinterpret_cast<uint8_t*>(block->data()), size)) {
            // The buffer and size are written into the entry as stored now, so the catalog holds
            // the new program only after a successful copy.
            entry = catalog.Catalog(item);
            entry.p_buffer = std::move(block);
            entry.prog_size = static_cast<uint32_t>(size);
            catalog.SetCatalog(item, entry);
            catalog.FileBinValidSet(item);
            catalog.FileErrorClear(item);
            return true;
        }
    }
    catalog.FileErrorSet(item, feProcessError);
    // Only a converter that actually ran has an error report worth reading.
    const TConversionError report = ran ? ConversionError() : TConversionError{};
    failure.code = report.code;
    failure.line = report.line;
    // The operator's text is looked up from the code alone.
    failure.message = ConversionErrorText(report.code);
    return false;
}

} // namespace zlv
