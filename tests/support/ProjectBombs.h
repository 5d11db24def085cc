#pragma once
// Project files that inflate far beyond their size, built without inflating or compressing the
// whole: each piece is deflated on its own and ends byte-aligned (a full flush), so a piece that
// repeats is deflated once and its bytes repeated, and the checksum is combined piece by piece.
// Also a large sound project for the loading benchmarks.

#include "app/core/ProjectFile.h"
#include "platform/ByteOrder.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <zlib.h>

#include <vector>

namespace zlv::test {

class DeflatePieces {
public:
    // Appends content repeated times.
    void add(const QByteArray& content, int times = 1) {
        auto cached = packed_.find(content);
        if (cached == packed_.end()) cached = packed_.insert(content, deflatePiece(content));
        const uLong piece_adler =
            adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()),
                    static_cast<uInt>(content.size()));
        for (int i = 0; i < times; ++i) {
            body_.append(*cached);
            adler_ = adler32_combine(adler_, piece_adler, content.size());
            inflated_ += content.size();
        }
    }
    // The zlib stream: header, pieces, an empty final block, the checksum.
    QByteArray stream() const {
        QByteArray out("\x78\x9c", 2);
        out.append(body_);
        out.append("\x03\x00", 2);
        for (int shift : {24, 16, 8, 0})
            out.append(static_cast<char>((adler_ >> shift) & 0xFF));
        return out;
    }
    qint64 inflatedSize() const { return inflated_; }

private:
    static QByteArray deflatePiece(const QByteArray& content) {
        z_stream zs{};
        deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        QByteArray out(static_cast<qsizetype>(deflateBound(&zs, content.size()) + 64),
                       Qt::Uninitialized);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
        zs.avail_in = static_cast<uInt>(content.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, Z_FULL_FLUSH);
        out.truncate(out.size() - zs.avail_out);
        deflateEnd(&zs);
        return out;
    }
    QHash<QByteArray, QByteArray> packed_;
    QByteArray body_;
    uLong adler_ = adler32(0, nullptr, 0);
    qint64 inflated_ = 0;
};

// The project header of count entries.
inline QByteArray projectStart(uint32_t count) {
    QByteArray h("ZL_V");
    putLE32(h, kProjectVersion);
    putLE32(h, 14);
    putLE32(h, 3);
    h.append('\1');
    putLE32(h, 1);
    h.append('\0');
    putLE32(h, count);
    return h;
}

// One entry record (no blocks) with the given size and validity flags.
inline QByteArray entryRecord(int cat_num, uint32_t prog_size, bool bin, bool txt) {
    QByteArray r;
    putLE32(r, 175);
    putLE32(r, static_cast<uint32_t>(cat_num));
    putLE16(r, 1);
    putLE32(r, prog_size);
    putLE32(r, 0);
    r.append(17, ' ');
    QByteArray code(129, '\0');
    code[0] = 'P';
    r.append(code);
    putLEDouble(r, 45000.5);
    r.append('\0');
    r.append(bin ? '\1' : '\0');
    r.append(txt ? '\1' : '\0');
    return r;
}

enum class Bomb { Zeros, HugeText, ManyPrograms };

// About 1 MB of file inflating to about 1 GB.
inline QByteArray projectBomb(Bomb kind) {
    const QByteArray mib(1 << 20, '\0');
    DeflatePieces p;
    switch (kind) {
    case Bomb::Zeros:
        p.add(mib, 1024);
        break;
    case Bomb::HugeText: {
        // One text announced at 60 MiB, within every per-field limit, and a gigabyte after it.
        QByteArray start = projectStart(1) + entryRecord(0, 0, false, true);
        putLE32(start, 60u << 20);
        p.add(start);
        p.add(mib, 1024);
        break;
    }
    case Bomb::ManyPrograms:
        // 128 programs of 8 MiB each, every one a size some module holds.
        p.add(projectStart(128));
        for (int i = 0; i < 128; ++i) {
            p.add(entryRecord(i, 8u << 20, true, false));
            p.add(mib, 8);
        }
        break;
    }
    return p.stream();
}

// A sound project of n small entries, all with program number 1 (as added files often are), so
// loading has to make each one unique.
inline QByteArray manyEntriesProject(int n) {
    DeflatePieces p;
    p.add(projectStart(static_cast<uint32_t>(n)));
    QByteArray chunk;
    for (int i = 0; i < n; ++i) {
        chunk.append(entryRecord(i, 4, true, false));
        chunk.append("\x01\x02\x03\x04", 4);
        if (chunk.size() > (1 << 20)) {
            p.add(chunk);
            chunk.clear();
        }
    }
    QByteArray end;
    putLE32(end, 0);
    p.add(chunk + end);
    return p.stream();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace zlv::test
