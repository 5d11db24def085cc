// Any bytes as a project file: first as the inflated content, then as the file on disk (a zlib
// stream). What a read accepts must write and read back to the same catalog and header.

#include "FuzzAssert.h"
#include "app/core/ProjectFile.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class Catalog : public zlv::TDeviceCatalog {
public:
    explicit Catalog(int capacity) { SetMaxProgNum(capacity); }
};

void checkSame(const zlv::TDeviceCatalog& a, const zlv::TDeviceCatalog& b) {
    FUZZ_CHECK(a.CatalogCount() == b.CatalogCount());
    for (int i = 0; i < a.CatalogCount(); ++i) {
        const zlv::TDevCatalogEntry x = a.Catalog(i), y = b.Catalog(i);
        FUZZ_CHECK(x.cat_num == y.cat_num && x.prog_num == y.prog_num);
        FUZZ_CHECK(x.prog_size == y.prog_size && x.control_sum == y.control_sum);
        FUZZ_CHECK(x.indic == y.indic && x.code == y.code);
        FUZZ_CHECK(x.need_p_proc == y.need_p_proc && x.file_bin_valid == y.file_bin_valid &&
                   x.file_txt_valid == y.file_txt_valid);
        FUZZ_CHECK(zlv::programBytes(x) == zlv::programBytes(y));
        FUZZ_CHECK(x.text && y.text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    Catalog cat(8); // a small capacity, so refusals happen too
    zlv::TProjectHeader header;
    int refused = -1;
    if (zlv::DecodeProject(bytes, cat, header, &refused)) {
        FUZZ_CHECK(refused >= 0);
        FUZZ_CHECK(cat.CatalogCount() <= 8);
        FUZZ_CHECK(header.DeviceType <= zlv::dtWMP2C42);
        FUZZ_CHECK(header.processor_type == 0 || header.processor_type == 1);
        const QByteArray again = zlv::EncodeProject(&cat, header);
        Catalog back(8);
        zlv::TProjectHeader header2;
        FUZZ_CHECK(zlv::DecodeProject(again, back, header2, nullptr));
        FUZZ_CHECK(header2.DeviceType == header.DeviceType &&
                   header2.need_proc == header.need_proc &&
                   header2.processor_type == header.processor_type && header2.hex == header.hex);
        checkSame(cat, back);
    }

    // The same bytes as a file: the inflating reader in front of the parser.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.zvp"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(bytes);
    }
    Catalog file_cat(8);
    zlv::TProjectHeader file_header;
    const zlv::ProjectFileOutcome outcome = zlv::OpenProject(path, file_cat, file_header);
    FUZZ_CHECK(outcome.ok || !outcome.message.isEmpty());
    return 0;
}
