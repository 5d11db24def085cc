/*
 * Builds catalog entries from program files on disk and proposes the number for a new program. A
 * text file fills only the entry's lines. A binary file also keeps its raw bytes with their size
 * and a byte-sum checksum. The name is put into the entry by StringToCatalogEntry.
 */
#include "app/core/ProgramFiles.h"

#include "app/core/ProjectFile.h"
#include "device/DeviceCatalog.h"
#include "platform/Cp1251.h"

#include <QFile>

namespace zlv {

bool MakeFileEntry(const QString& path, int num, const QString& name, bool is_text,
                   TDevCatalogEntry& ce) {
    ce = TDevCatalogEntry{};
    ce.text = std::make_shared<QStringList>();
    if (!path.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return false;
        *ce.text = SplitProgramText(decodeTextFile(bytes));
        if (!is_text) {
            ce.p_buffer = std::make_shared<QByteArray>(bytes);
            ce.prog_size = static_cast<uint32_t>(bytes.size());
            // The checksum is the plain sum of the unsigned byte values, wrapping modulo 2^32; for
            // the bytes 0x01 and 0xFF it is 256.
            uint32_t sum = 0;
            for (char b : bytes)
                sum += static_cast<uint8_t>(b);
            ce.control_sum = sum;
        }
        ce.file_txt_valid = is_text;
        ce.file_bin_valid = !is_text;
    }
    ce.prog_num = static_cast<uint16_t>(num);
    ce.file_error_code = feOK;
    StringToCatalogEntry(name, ce);
    ce.need_p_proc = is_text;
    ce.cat_num = -1;
    return true;
}

int ProposedProgNum(const TDeviceCatalog& catalog) {
    // An empty catalog proposes 1.
    int highest = 0;
    for (int i = 0; i < catalog.CatalogCount(); ++i)
        highest = std::max<int>(highest, catalog.Catalog(i).prog_num);
    return highest + 1;
}

} // namespace zlv
