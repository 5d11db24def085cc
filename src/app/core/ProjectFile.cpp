/*
 * Reads and writes the project file. EncodeProject lays out a little-endian header, then one fixed
 * record per catalog entry with its binary block and UTF-16 text, then a zero-length terminator;
 * packProject deflates that with zlib for both save functions. Opening goes the other way: the
 * packed file is inflated through a size-capped reader and decodeFrom parses it into a local
 * vector. The caller's header and catalog change only after the whole stream checks out.
 */
#include "app/core/ProjectFile.h"

#include "app/core/InflateReader.h"
#include "app/core/SafeFileWriter.h"
#include "platform/ByteOrder.h"

#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace zlv {
namespace {

constexpr char kMagic[4] = {'Z', 'L', '_', 'V'};
// The header length counts its own four bytes: length 4, device 4, need_proc 1, processor 4 and
// hex 1 make 14.
constexpr uint32_t kHeaderLength = 14;
// Each entry record is 175 bytes counted from its own length field. parseEntry reads cat_num at
// offset 4, prog_num at 8, prog_size at 10, the control sum at 14, the indicator at 18, the code
// at 35, the date at 164 and the three flags at 172 to 174.
constexpr uint32_t kEntryLength = 175;
// Limits no real project reaches, so that a damaged or hostile file is refused early and cheaply:
// the inflated content (a full 8M module of programs with their texts stays well below it) and
// one record or header. A single program may be as large as the whole content: one too large for
// any module still opens, so that the operator can see it and the write can refuse it.
constexpr qsizetype kMaxInflated = qsizetype(64) << 20;
constexpr uint32_t kMaxRecordLength = 64 * 1024;
constexpr uint32_t kMaxProgramSize = kMaxInflated;

QString openErrorCaption() {
    return QStringLiteral(u"Предупреждение");
}
QString openErrorText() {
    return QStringLiteral(u"Ошибка открытия файла.");
}

ProjectFileOutcome openFailure() {
    return {false, openErrorCaption(), openErrorText(), 0};
}

void putEntry(QByteArray& out, const TDevCatalogEntry& ce) {
    // The fields go out in the order parseEntry reads them at fixed offsets; changing one here
    // means changing the offset there and kEntryLength as well.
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
        // The block length is in bytes and includes a terminating zero unit: "AB" gives (2 + 1) *
        // 2 = 6, followed by A, B and a zero, each as two little-endian bytes.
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

template <class Reader> bool parseEntry(Reader& in, TDevCatalogEntry& ce, bool& end_of_list) {
    uint32_t length = 0;
    if (!in.le32(length)) return false;
    if (length == 0) {
        end_of_list = true;
        return true;
    }
    // A record longer than 175 bytes is accepted, and the take below consumes its extra bytes,
    // which are ignored; a shorter record could not hold the fixed fields.
    if (length < kEntryLength || length > kMaxRecordLength) return false;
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

    // This check comes before the take, so a huge claimed size is refused without asking the
    // reader for it. A binary record with prog_size 0 gets no buffer.
    if (ce.prog_size > kMaxProgramSize) return false;
    if (ce.file_bin_valid && ce.prog_size > 0) {
        const uint8_t* bytes = in.take(ce.prog_size);
        if (!bytes) return false;
        ce.p_buffer = std::make_shared<QByteArray>(reinterpret_cast<const char*>(bytes),
                                                   static_cast<qsizetype>(ce.prog_size));
    }
    ce.text = std::make_shared<QStringList>();
    if (ce.file_txt_valid) {
        uint32_t text_length = 0;
        if (!in.le32(text_length) || text_length > kMaxInflated) return false;
        const uint8_t* units = in.take(text_length);
        if (!units) return false;
        // The text runs up to its first zero code unit.
        qsizetype count = 0;
        // The loop stops at a zero unit or when the next unit would not fit in full. With
        // text_length 5, the units at bytes 0-1 and 2-3 are read and byte 4 is left out.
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
    // Every line, the last one included, ends with CR LF. So ["a", ""] becomes "a\r\n\r\n", and
    // splitting that gives back ["a", ""].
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
        // A CR followed directly by LF ends one line, not two. A lone CR or LF also ends a line,
        // so "a\r\rb" gives "a", "" and "b".
        if (ch == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // Text after the last break becomes a line of its own; an empty text gives an empty list.
    if (start < n) lines.append(text.mid(start));
    return lines;
}

QByteArray EncodeProject(const TDeviceCatalog* catalog, const TProjectHeader& header) {
    QByteArray out;
    out.append(kMagic, 4);
    putLE32(out, kProjectVersion);
    putLE32(out, kHeaderLength);
    // The device type and processor are stored plus one. The decoder subtracts one and reads only
    // the low byte of the device field.
    putLE32(out, static_cast<uint32_t>(header.DeviceType) + 1);
    out.append(static_cast<char>(header.need_proc ? 1 : 0));
    putLE32(out, static_cast<uint32_t>(header.processor_type + 1));
    out.append(static_cast<char>(header.hex ? 1 : 0));
    // A null catalog writes a count of zero and no records.
    const int count = catalog ? catalog->CatalogCount() : 0;
    putLE32(out, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const TDevCatalogEntry ce = catalog->Catalog(i);
        putEntry(out, ce);
        putBlocks(out, ce);
    }
    // The zero-length record ends the list, so a reader that meets it stops even when the count
    // said there were more.
    putLE32(out, 0);
    return out;
}

namespace {

// Parses the whole content, stopping at the first structural error; the catalog and header are
// changed only when all of it is sound, so a damaged file never costs the project in memory.
template <class Reader>
bool decodeFrom(Reader& in, TDeviceCatalog& catalog, TProjectHeader& header, int* not_loaded,
                const std::function<bool()>& sound_to_the_end) {
    if (not_loaded) *not_loaded = 0;
    const uint8_t* magic = in.take(4);
    if (!magic || std::memcmp(magic, kMagic, 4) != 0) return false;
    if (!in.take(4)) return false; // version: written, never checked

    uint32_t header_length = 0;
    if (!in.le32(header_length) || header_length < kHeaderLength ||
        header_length > kMaxRecordLength)
        return false;
    // The rest of the header is taken in one piece; any bytes beyond the 14 known ones are
    // skipped.
    const uint8_t* h = in.take(static_cast<qsizetype>(header_length) - 4);
    if (!h) return false;
    h -= 4;
    TProjectHeader read;
    // Values outside the known ones fall back to the defaults of a new project.
    const int device = h[4] - 1;
    read.DeviceType =
        device >= dtNone && device <= dtWMP2C42 ? static_cast<TDeviceType>(device) : dtNone;
    read.need_proc = h[8] != 0;
    const int processor = static_cast<int32_t>(getLE32(h + 9)) - 1;
    read.processor_type = processor == 0 || processor == 1 ? processor : 0;
    read.hex = h[13] != 0;

    uint32_t count = 0;
    if (!in.le32(count)) return false;
    // The count is read as signed, so a value of 2^31 or more loads no entries.
    const int32_t n = static_cast<int32_t>(count);
    std::vector<TDevCatalogEntry> entries;
    for (int32_t i = 0; i < n; ++i) {
        TDevCatalogEntry ce;
        bool end_of_list = false;
        if (!parseEntry(in, ce, end_of_list)) return false;
        if (end_of_list) break;
        entries.push_back(std::move(ce));
    }
    // For a packed file this is the inflate reader's finish check, so a problem after the last
    // record still refuses the load; for raw content it always passes.
    if (!sound_to_the_end()) return false;

    header = read;
    // The catalog is cleared only here. Entries that its capacity refuses are counted by
    // AddCatalogEntries and passed back to the caller.
    catalog.CatalogClear();
    // The project keeps the dates it was saved with.
    const int refused = catalog.AddCatalogEntries(entries, true);
    if (not_loaded) *not_loaded = refused;
    return true;
}

} // namespace

bool DecodeProject(const QByteArray& content, TDeviceCatalog& catalog, TProjectHeader& header,
                   int* not_loaded) {
    ByteReader in(content);
    return decodeFrom(in, catalog, header, not_loaded, [] { return true; });
}

ProjectFileOutcome OpenProject(const QString& path, TDeviceCatalog& catalog,
                               TProjectHeader& header) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return openFailure();
    // Deflate never makes content much larger; a file beyond the limit cannot be a project.
    if (file.size() > kMaxInflated + kMaxInflated / 16) return openFailure();
    const QByteArray packed = file.readAll();
    TInflateReader in(packed, kMaxInflated);
    int not_loaded = 0;
    if (!decodeFrom(in, catalog, header, &not_loaded, [&] { return in.finish(); }))
        return openFailure();
    ProjectFileOutcome outcome{true, {}, {}, not_loaded};
    // A partial load still counts as success; the message gives the catalog's capacity and how
    // many entries were left out.
    if (not_loaded > 0) {
        outcome.caption = QStringLiteral(u"Предупреждение");
        outcome.message =
            QStringLiteral(u"Каталог вмещает %1 программ: %2 программ(ы) проекта не загружено.")
                .arg(catalog.MaxProgNum())
                .arg(not_loaded);
    }
    return outcome;
}

namespace {

bool packProject(const TDeviceCatalog* catalog, const TProjectHeader& header, QByteArray& packed) {
    const QByteArray content = EncodeProject(catalog, header);
    // compressBound gives the worst-case size; compress2 writes the real size back into
    // packed_size, and the buffer is then cut to that size.
    uLongf packed_size = compressBound(static_cast<uLong>(content.size()));
    packed = QByteArray(static_cast<qsizetype>(packed_size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(content.constData()),
                  static_cast<uLong>(content.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    packed.truncate(static_cast<qsizetype>(packed_size));
    return true;
}

ProjectFileOutcome saveFailure() {
    return {false, QStringLiteral(u"Ошибка"), QStringLiteral(u"Ошибка сохранения файла!"), 0};
}

} // namespace

ProjectFileOutcome SaveProject(const QString& path, const TDeviceCatalog* catalog,
                               const TProjectHeader& header) {
    QByteArray packed;
    if (!packProject(catalog, header, packed)) return saveFailure();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return saveFailure();
    // A short write discards QSaveFile's temporary file, and commit replaces the target only after
    // all bytes were written.
    if (file.write(packed) != packed.size()) {
        file.cancelWriting();
        return saveFailure();
    }
    if (!file.commit()) return saveFailure();
    return {true, {}, {}, 0};
}

ProjectFileOutcome SaveProjectSafely(const QString& path, const TDeviceCatalog* catalog,
                                     const TProjectHeader& header, bool replace) {
    QByteArray packed;
    if (!packProject(catalog, header, packed)) return saveFailure();
    TSafeFileWriter file(path);
    if (!file.Begin(replace) || file.write(packed) != packed.size() || !file.Commit()) {
        ProjectFileOutcome failed = saveFailure();
        // When the writer has its own error text, it is appended after the generic message.
        if (!file.Error().isEmpty()) failed.message += u' ' + file.Error();
        return failed;
    }
    return {true, {}, {}, 0};
}

} // namespace zlv
