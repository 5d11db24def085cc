#include "app/core/ProjectFile.h"

#include "platform/ByteOrder.h"

#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace zlv {
namespace {

constexpr char kMagic[4] = {'Z', 'L', '_', 'V'};
constexpr uint32_t kHeaderLength = 14;
constexpr uint32_t kEntryLength = 175;
// A project holds at most a few thousand programs of a few KiB; anything inflating past this is
// not a project file.
constexpr qsizetype kMaxInflated = qsizetype(1) << 30;

QString openErrorCaption() {
    return QStringLiteral(u"Предупреждение");
}
QString openErrorText() {
    return QStringLiteral(u"Ошибка открытия файла.");
}

ProjectFileOutcome openFailure() {
    return {false, openErrorCaption(), openErrorText(), 0};
}

bool inflateAll(const QByteArray& packed, QByteArray& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    zs.avail_in = static_cast<uInt>(packed.size());
    // Inflated straight into the result, which grows as needed (no copy through a chunk).
    qsizetype used = 0;
    out.resize(
        std::min<qsizetype>(std::max<qsizetype>(64 * 1024, packed.size() * 4), kMaxInflated + 1));
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (used == out.size()) out.resize(std::min<qsizetype>(out.size() * 2, kMaxInflated + 1));
        const qsizetype room = std::min<qsizetype>(out.size() - used, 1 << 30);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        zs.avail_out = static_cast<uInt>(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        used += room - static_cast<qsizetype>(zs.avail_out);
        if (used > kMaxInflated) rc = Z_MEM_ERROR;
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) rc = Z_DATA_ERROR; // truncated
    }
    inflateEnd(&zs);
    out.truncate(used);
    return rc == Z_STREAM_END;
}

void putEntry(QByteArray& out, const TDevCatalogEntry& ce) {
    putLE32(out, kEntryLength);
    putLE32(out, static_cast<uint32_t>(ce.cat_num));
    putLE16(out, ce.prog_num);
    putLE32(out, ce.prog_size);
    putLE32(out, ce.control_sum);
    out.append(reinterpret_cast<const char*>(ce.indic.data()), kIndicSize);
    out.append(reinterpret_cast<const char*>(ce.code.data()), kCodeSize);
    putLEDouble(out, ce.date);
    out.append(static_cast<char>(ce.need_p_proc ? 1 : 0));
    out.append(static_cast<char>(ce.file_bin_valid ? 1 : 0));
    out.append(static_cast<char>(ce.file_txt_valid ? 1 : 0));
}

void putBlocks(QByteArray& out, const TDevCatalogEntry& ce) {
    if (ce.file_bin_valid) {
        // The block is exactly prog_size bytes; a buffer shorter than that is padded with the
        // erased value rather than read past.
        QByteArray bytes = programBytes(ce);
        if (bytes.size() < static_cast<qsizetype>(ce.prog_size))
            bytes.append(static_cast<qsizetype>(ce.prog_size) - bytes.size(), '\xFF');
        out.append(bytes);
    }
    if (ce.file_txt_valid) {
        const QString text = ce.text ? JoinProgramText(*ce.text) : QString();
        putLE32(out, static_cast<uint32_t>((text.size() + 1) * 2));
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        } else {
            for (QChar ch : text)
                putLE16(out, ch.unicode());
        }
        putLE16(out, 0);
    }
}

bool parseEntry(ByteReader& in, TDevCatalogEntry& ce, bool& end_of_list) {
    uint32_t length = 0;
    if (!in.le32(length)) return false;
    if (length == 0) {
        end_of_list = true;
        return true;
    }
    if (length < kEntryLength) return false;
    const uint8_t* r = in.take(static_cast<qsizetype>(length) - 4);
    if (!r) return false;
    r -= 4; // offsets below count from the length field
    ce = TDevCatalogEntry{};
    ce.cat_num = static_cast<int32_t>(getLE32(r + 4));
    ce.prog_num = getLE16(r + 8);
    ce.prog_size = getLE32(r + 10);
    ce.control_sum = getLE32(r + 14);
    std::memcpy(ce.indic.data(), r + 18, kIndicSize);
    std::memcpy(ce.code.data(), r + 35, kCodeSize);
    ce.date = getLEDouble(r + 164);
    ce.need_p_proc = r[172] != 0;
    ce.file_bin_valid = r[173] != 0;
    ce.file_txt_valid = r[174] != 0;
    ce.file_error_code = feOK;

    if (ce.file_bin_valid && ce.prog_size > 0) {
        const uint8_t* bytes = in.take(ce.prog_size);
        if (!bytes) return false;
        ce.p_buffer = std::make_shared<QByteArray>(reinterpret_cast<const char*>(bytes),
                                                   static_cast<qsizetype>(ce.prog_size));
    }
    ce.text = std::make_shared<QStringList>();
    if (ce.file_txt_valid) {
        uint32_t text_length = 0;
        if (!in.le32(text_length)) return false;
        const uint8_t* units = in.take(text_length);
        if (!units) return false;
        // The text runs up to its first zero code unit.
        qsizetype count = 0;
        while (2 * count + 1 < text_length && getLE16(units + 2 * count) != 0)
            ++count;
        QString text(count, Qt::Uninitialized);
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            std::memcpy(text.data(), units, static_cast<size_t>(count) * 2);
        } else {
            for (qsizetype i = 0; i < count; ++i)
                text[i] = QChar(getLE16(units + 2 * i));
        }
        *ce.text = SplitProgramText(text);
    }
    return true;
}

} // namespace

QString JoinProgramText(const QStringList& lines) {
    QString text;
    qsizetype total = 0;
    for (const QString& line : lines)
        total += line.size() + 2;
    text.reserve(total);
    for (const QString& line : lines) {
        text.append(line);
        text.append(QStringLiteral("\r\n"));
    }
    return text;
}

QStringList SplitProgramText(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (ch != u'\r' && ch != u'\n') continue;
        lines.append(text.mid(start, i - start));
        if (ch == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

QByteArray EncodeProject(const TDeviceCatalog* catalog, const TProjectHeader& header) {
    QByteArray out;
    out.append(kMagic, 4);
    putLE32(out, kProjectVersion);
    putLE32(out, kHeaderLength);
    putLE32(out, static_cast<uint32_t>(header.DeviceType) + 1);
    out.append(static_cast<char>(header.need_proc ? 1 : 0));
    putLE32(out, static_cast<uint32_t>(header.processor_type + 1));
    out.append(static_cast<char>(header.hex ? 1 : 0));
    const int count = catalog ? catalog->CatalogCount() : 0;
    putLE32(out, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const TDevCatalogEntry ce = catalog->Catalog(i);
        putEntry(out, ce);
        putBlocks(out, ce);
    }
    putLE32(out, 0);
    return out;
}

bool DecodeProject(const QByteArray& content, TDeviceCatalog& catalog, TProjectHeader& header,
                   int* not_loaded) {
    if (not_loaded) *not_loaded = 0;
    ByteReader in(content);
    const uint8_t* magic = in.take(4);
    if (!magic || std::memcmp(magic, kMagic, 4) != 0) return false;
    if (!in.take(4)) return false; // version: written, never checked
    catalog.CatalogClear();

    uint32_t header_length = 0;
    if (!in.le32(header_length) || header_length < kHeaderLength) return false;
    const uint8_t* h = in.take(static_cast<qsizetype>(header_length) - 4);
    if (!h) return false;
    h -= 4;
    // Values outside the known ones fall back to the defaults of a new project.
    const int device = h[4] - 1;
    header.DeviceType =
        device >= dtNone && device <= dtWMP2C42 ? static_cast<TDeviceType>(device) : dtNone;
    header.need_proc = h[8] != 0;
    const int processor = static_cast<int32_t>(getLE32(h + 9)) - 1;
    header.processor_type = processor == 0 || processor == 1 ? processor : 0;
    header.hex = h[13] != 0;

    uint32_t count = 0;
    if (!in.le32(count)) return false;
    const int32_t n = static_cast<int32_t>(count);
    for (int32_t i = 0; i < n; ++i) {
        TDevCatalogEntry ce;
        bool end_of_list = false;
        if (!parseEntry(in, ce, end_of_list)) return false;
        if (end_of_list) break;
        const TDateTime stored_date = ce.date;
        if (catalog.AddCatalogEntry(ce)) {
            // Adding stamps the time of adding; the project keeps the date it was saved with.
            ce.date = stored_date;
            catalog.SetCatalog(catalog.CatalogCount() - 1, ce);
        } else if (not_loaded) {
            ++*not_loaded;
        }
    }
    return true;
}

ProjectFileOutcome OpenProject(const QString& path, TDeviceCatalog& catalog,
                               TProjectHeader& header) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return openFailure();
    const QByteArray packed = file.readAll();
    QByteArray content;
    if (!inflateAll(packed, content)) return openFailure();
    int not_loaded = 0;
    if (!DecodeProject(content, catalog, header, &not_loaded)) return openFailure();
    ProjectFileOutcome outcome{true, {}, {}, not_loaded};
    if (not_loaded > 0) {
        outcome.caption = QStringLiteral(u"Предупреждение");
        outcome.message =
            QStringLiteral(u"Каталог вмещает %1 программ: %2 программ(ы) проекта не загружено.")
                .arg(catalog.MaxProgNum())
                .arg(not_loaded);
    }
    return outcome;
}

ProjectFileOutcome SaveProject(const QString& path, const TDeviceCatalog* catalog,
                               const TProjectHeader& header) {
    const ProjectFileOutcome failure{false, QStringLiteral(u"Ошибка"),
                                     QStringLiteral(u"Ошибка сохранения файла!"), 0};
    const QByteArray content = EncodeProject(catalog, header);
    uLongf packed_size = compressBound(static_cast<uLong>(content.size()));
    QByteArray packed(static_cast<qsizetype>(packed_size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(content.constData()),
                  static_cast<uLong>(content.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return failure;
    packed.truncate(static_cast<qsizetype>(packed_size));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return failure;
    if (file.write(packed) != packed.size()) {
        file.cancelWriting();
        return failure;
    }
    if (!file.commit()) return failure;
    return {true, {}, {}, 0};
}

} // namespace zlv
