/*
 * Round-trips projects through EncodeProject, DecodeProject, SaveProject and OpenProject, and pins
 * the stored layout. The layout is a 26-byte start (magic, version, header block, entry count);
 * then, for each entry, a 175-byte record, its program bytes and an optional text block; then a
 * 4-byte terminator. OpenProject reads a zlib stream of that content, so writePacked packs
 * hand-made or altered content the same way for the reader. Several tests build or corrupt bytes
 * at fixed offsets, so those offsets have to move with any layout change. The failure tests check
 * two things: a refused open leaves the catalog as it was, and a failed save leaves the old file
 * in place.
 */
#include "app/core/ProjectFile.h"

#include "platform/ByteOrder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace zlv;

namespace {

class TestCatalog : public TDeviceCatalog {
public:
    // Capacity goes to SetMaxProgNum. 100 is enough for every test here except the refusal test,
    // which passes 3.
    explicit TestCatalog(int capacity = 100) { SetMaxProgNum(capacity); }
};

// A null binary gives no valid binary and no buffer. A non-empty text sets both the text flag and
// the processing flag. The text list is always allocated, even when empty, and cat_num -1 is
// handed to AddCatalogEntry as it is.
TDevCatalogEntry makeEntry(int prog_num, const QString& name, QByteArray binary, QStringList text) {
    TDevCatalogEntry ce;
    ce.cat_num = -1;
    ce.prog_num = static_cast<uint16_t>(prog_num);
    StringToCatalogEntry(name, ce);
    ce.need_p_proc = !text.isEmpty();
    ce.file_bin_valid = !binary.isNull();
    ce.file_txt_valid = !text.isEmpty();
    ce.prog_size = static_cast<uint32_t>(binary.size());
    ce.control_sum = 1234;
    ce.p_buffer = binary.isNull() ? nullptr : std::make_shared<QByteArray>(binary);
    ce.text = std::make_shared<QStringList>(text);
    return ce;
}

// Writes raw (uncompressed) content as a project file.
void writePacked(const QString& path, const QByteArray& content) {
    // compressBound gives the worst-case packed size. compress2 then lowers size to the bytes it
    // actually produced, and truncate keeps only those.
    uLongf size = compressBound(content.size());
    QByteArray packed(size, Qt::Uninitialized);
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                        reinterpret_cast<const Bytef*>(content.constData()), content.size(), 6),
              Z_OK);
    packed.truncate(size);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(packed);
}

class ProjectFileTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory, removed together with the fixture.
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(ProjectFileTest, EmptyProjectIsThirtyBytesAndReadsBackEmpty) {
    // The brace order matches the four fields checked after reading: device type, need_proc,
    // processor_type and hex.
    TProjectHeader header{dtSMP2C42, false, 1, true};
    const QByteArray content = EncodeProject(nullptr, header);
    // 30 bytes break down as magic 4, version 4, header block 14 (its own length 4, device type 4,
    // need_proc 1, processor type 4, hex 1), entry count 4 and terminator 4.
    ASSERT_EQ(content.size(), 30);
    EXPECT_EQ(content.left(4), QByteArray("ZL_V"));
    EXPECT_EQ(getLE32(reinterpret_cast<const uint8_t*>(content.constData()) + 4), 0x01010700u);

    ASSERT_TRUE(SaveProject(path("empty.zvp"), nullptr, header).ok);
    TestCatalog cat;
    // A stale entry in memory proves that opening an empty project replaces the catalog rather
    // than adding to it.
    TDevCatalogEntry stale = makeEntry(1, QStringLiteral("old"), QByteArray("x"), {});
    cat.AddCatalogEntry(stale);
    TProjectHeader read;
    ASSERT_TRUE(OpenProject(path("empty.zvp"), cat, read).ok);
    EXPECT_EQ(cat.CatalogCount(), 0);
    EXPECT_EQ(read.DeviceType, dtSMP2C42);
    EXPECT_FALSE(read.need_proc);
    EXPECT_EQ(read.processor_type, 1);
    EXPECT_TRUE(read.hex);
}

TEST_F(ProjectFileTest, WrittenProjectReadsBackFieldByField) {
    TestCatalog cat;
    QStringList nc = {QStringLiteral("N1 G01 X10"), QString(), QStringLiteral(u"(КОММЕНТАРИЙ)")};
    auto a = makeEntry(5, QStringLiteral(u"ПРОГ1"), QByteArray("\x01\x02\xFF", 3), nc);
    auto b = makeEntry(9, QStringLiteral("bin"), QByteArray(), {});
    b.file_bin_valid = true; // valid binary of size 0
    b.p_buffer = nullptr;
    auto c = makeEntry(12, QStringLiteral("txt"), QByteArray(), {});
    c.file_txt_valid = true; // valid but empty text
    for (auto* e : {&a, &b, &c})
        ASSERT_TRUE(cat.AddCatalogEntry(*e));
    // The date is set through SetCatalog after adding, so the saved entry carries exactly this
    // value.
    TDevCatalogEntry dated = cat.Catalog(0);
    dated.date = 45000.5;
    cat.SetCatalog(0, dated);

    TProjectHeader header{dtProg, true, 0, false};
    ASSERT_TRUE(SaveProject(path("p.zvp"), &cat, header).ok);
    TestCatalog back;
    TProjectHeader read;
    const auto outcome = OpenProject(path("p.zvp"), back, read);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.not_loaded, 0);
    ASSERT_EQ(back.CatalogCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Read and written entries are compared at the same index, so the order of entries is
        // checked as well.
        const auto w = cat.Catalog(i), r = back.Catalog(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(r.cat_num, w.cat_num);
        EXPECT_EQ(r.prog_num, w.prog_num);
        EXPECT_EQ(r.prog_size, w.prog_size);
        EXPECT_EQ(r.control_sum, w.control_sum);
        EXPECT_EQ(r.indic, w.indic);
        EXPECT_EQ(r.code, w.code);
        EXPECT_EQ(r.date, w.date) << "the stored date is restored";
        EXPECT_EQ(r.need_p_proc, w.need_p_proc);
        EXPECT_EQ(r.file_bin_valid, w.file_bin_valid);
        EXPECT_EQ(r.file_txt_valid, w.file_txt_valid);
        EXPECT_EQ(programBytes(r), programBytes(w));
        // Text only counts where file_txt_valid is set. Entry c is valid with an empty list, while
        // b has no valid text at all.
        EXPECT_EQ(r.file_txt_valid ? *r.text : QStringList(),
                  w.file_txt_valid ? *w.text : QStringList());
        ASSERT_TRUE(r.text) << "every loaded entry has a text list";
    }
    EXPECT_EQ(back.Catalog(0).date, 45000.5);
    EXPECT_FALSE(back.Catalog(1).p_buffer) << "valid binary of size 0 has no buffer";
}

TEST(ProjectText, BlockLayout) {
    TestCatalog cat;
    auto e = makeEntry(1, QStringLiteral("t"), QByteArray(),
                       {QStringLiteral("N1"), QStringLiteral("N2")});
    ASSERT_TRUE(cat.AddCatalogEntry(e));
    auto empty = makeEntry(2, QStringLiteral("e"), QByteArray(), {});
    empty.file_txt_valid = true;
    ASSERT_TRUE(cat.AddCatalogEntry(empty));
    const QByteArray content = EncodeProject(&cat, {});
    const auto* p = reinterpret_cast<const uint8_t*>(content.constData());
    // 26 bytes of start (no terminator yet), then the first 175-byte record. Entry e has no
    // binary, so its text block follows the record directly at 26 + 175 = 201.
    const int first_block = 30 - 4 + 175;
    // 18 = two UTF-16LE lines of 4 units each with their CR LF (2 × 4 × 2 = 16), plus a 2-byte
    // zero end.
    EXPECT_EQ(getLE32(p + first_block), 18u);
    EXPECT_EQ(content.mid(first_block + 4, 18),
              QByteArray("N\0001\0\r\0\n\0N\0002\0\r\0\n\0\0\0", 18));
    // The second record starts after the first block's 4-byte length word and its 18 bytes of
    // text.
    const int second_block = first_block + 4 + 18 + 175;
    // A valid but empty text still gets a block, holding only the 2-byte zero.
    EXPECT_EQ(getLE32(p + second_block), 2u);
    EXPECT_EQ(content.mid(second_block + 4, 2), QByteArray("\0\0", 2));
    // After the last text block only the 4-byte terminator remains.
    EXPECT_EQ(content.size(), second_block + 4 + 2 + 4);
}

TEST(ProjectText, SplitsAtEveryKindOfLineEnd) {
    // CR LF, a lone CR and a lone LF each end one line.
    EXPECT_EQ(SplitProgramText(QStringLiteral("a\r\nb\rc\nd")),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                           QStringLiteral("d")}));
    // A trailing line end adds no line, but an empty line between two ends is kept.
    EXPECT_EQ(SplitProgramText(QStringLiteral("a\r\n\r\n")),
              QStringList({QStringLiteral("a"), QString()}));
    EXPECT_TRUE(SplitProgramText(QString()).isEmpty());
}

TEST_F(ProjectFileTest, LargerStoredLengthsAndEarlyEndAreHonoured) {
    // This content stores longer blocks than the writer would. The test checks that the reader
    // skips by the stored lengths instead of assuming the fixed sizes.
    QByteArray content("ZL_V");
    putLE32(content, kProjectVersion);
    putLE32(content, 20); // header with 6 extra bytes
    // Stored device type 3 and processor type 2 are read back as dtSMP2C42 and 1, as checked
    // below.
    putLE32(content, 3);
    content.append('\1');
    putLE32(content, 2);
    content.append('\0');
    content.append(6, '\x55');
    putLE32(content, 5); // five entries announced, two present
    for (int i = 0; i < 2; ++i) {
        // 180 = the 175-byte record plus the 5 extra bytes appended after its flags.
        putLE32(content, 180);
        putLE32(content, i);
        putLE16(content, 7); // same program number twice
        // A program size of 2 matches the two bytes that follow the record; the control sum is 3.
        putLE32(content, 2);
        putLE32(content, 3);
        content.append(17, ' ');
        content.append(129, '\0');
        putLEDouble(content, 40000.25);
        // Flags: processing and valid binary are set and text is not, so no text block follows the
        // program bytes.
        content.append("\1\1\0", 3);
        content.append(5, '\x66'); // extra record bytes
        content.append("\x01\x02", 2);
    }
    // A zero length word stands where the third of the five announced entries would begin.
    putLE32(content, 0);
    writePacked(path("x.zvp"), content);

    TestCatalog cat;
    TProjectHeader header;
    ASSERT_TRUE(OpenProject(path("x.zvp"), cat, header).ok);
    EXPECT_EQ(header.DeviceType, dtSMP2C42);
    EXPECT_EQ(header.processor_type, 1);
    ASSERT_EQ(cat.CatalogCount(), 2);
    EXPECT_EQ(cat.Catalog(0).prog_num, 7);
    EXPECT_EQ(cat.Catalog(1).prog_num, 8) << "a taken number moves to the next free one";
    EXPECT_EQ(programBytes(cat.Catalog(1)), QByteArray("\x01\x02"));
}

TEST_F(ProjectFileTest, CapacityRefusalsAreCounted) {
    TestCatalog big;
    // Five one-byte programs under program numbers 0 to 4.
    for (int i = 0; i < 5; ++i) {
        auto e = makeEntry(i, QStringLiteral("p"), QByteArray("a"), {});
        ASSERT_TRUE(big.AddCatalogEntry(e));
    }
    ASSERT_TRUE(SaveProject(path("big.zvp"), &big, {}).ok);
    TestCatalog small(3);
    TProjectHeader header;
    const auto outcome = OpenProject(path("big.zvp"), small, header);
    // Entries beyond capacity are counted in not_loaded and reported in message, but the open
    // still succeeds.
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.not_loaded, 2);
    EXPECT_FALSE(outcome.message.isEmpty());
    EXPECT_EQ(small.CatalogCount(), 3);
}

TEST_F(ProjectFileTest, BrokenFilesFailCleanly) {
    TestCatalog cat;
    auto keep = makeEntry(1, QStringLiteral("keep"), QByteArray("k"), {});
    ASSERT_TRUE(cat.AddCatalogEntry(keep));

    // Three ways to fail: a valid zlib stream with a wrong magic, bytes that are not zlib at all,
    // and a file that does not exist.
    QByteArray wrong_magic = EncodeProject(nullptr, {});
    wrong_magic[0] = 'X';
    writePacked(path("magic.zvp"), wrong_magic);
    QFile junk(path("junk.zvp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a zlib stream");
    junk.close();

    for (const char* name : {"magic.zvp", "junk.zvp", "missing.zvp"}) {
        TProjectHeader header;
        const auto outcome = OpenProject(path(name), cat, header);
        EXPECT_FALSE(outcome.ok) << name;
        EXPECT_EQ(outcome.message, QStringLiteral(u"Ошибка открытия файла.")) << name;
        EXPECT_EQ(outcome.caption, QStringLiteral(u"Предупреждение"));
        EXPECT_EQ(cat.CatalogCount(), 1) << name << ": the catalog is untouched";
    }
}

TEST_F(ProjectFileTest, TruncationAtEveryPositionFails) {
    TestCatalog src;
    auto e =
        makeEntry(3, QStringLiteral("p"), QByteArray("\x10\x20\x30", 3), {QStringLiteral("N1")});
    ASSERT_TRUE(src.AddCatalogEntry(e));
    const QByteArray content = EncodeProject(&src, {});
    // Cutting the terminator away still leaves a whole project: the reader never reads it.
    for (int cut = 0; cut < content.size() - 4; ++cut) {
        TestCatalog cat;
        TProjectHeader header;
        // Every shorter prefix, the empty one included, must be refused.
        EXPECT_FALSE(DecodeProject(content.left(cut), cat, header, nullptr)) << "cut at " << cut;
    }
    // And a truncated zlib stream.
    writePacked(path("whole.zvp"), content);
    QFile f(path("whole.zvp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray packed = f.readAll();
    // Every prefix of the packed file, from zero bytes up to one byte short of whole, must fail to
    // open.
    for (int cut = 0; cut < packed.size(); ++cut) {
        QFile t(path("cut.zvp"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
        t.write(packed.left(cut));
        t.close();
        TestCatalog cat;
        TProjectHeader header;
        EXPECT_FALSE(OpenProject(path("cut.zvp"), cat, header).ok) << "packed cut at " << cut;
    }
}

TEST(ProjectDecode, AbsurdLengthsFail) {
    const QByteArray good = [] {
        TestCatalog src;
        auto e = makeEntry(3, QStringLiteral("p"), QByteArray("abc"), {QStringLiteral("N1")});
        src.AddCatalogEntry(e);
        return EncodeProject(&src, {});
    }();
    struct Case {
        const char* what;
        // Byte offset of a little-endian 32-bit field in good. 8 is the header length and 26 the
        // first entry's length. 36 is that entry's program size. 204 is the text block length,
        // which comes after 175 record bytes and the 3 program bytes.
        int offset;
        uint32_t value;
    } cases[] = {
        {"header length short", 8, 13},
        {"header length huge", 8, 0xFFFFFFF0},
        {"entry length short", 26, 174},
        {"entry length huge", 26, 0x7FFFFFFF},
        {"program size huge", 26 + 10, 0xFFFFFFFF},
        {"text length huge", 26 + 175 + 3, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        QByteArray bad = good;
        // Writes value little-endian over the four bytes starting at offset.
        for (int i = 0; i < 4; ++i)
            bad[c.offset + i] = static_cast<char>((c.value >> (8 * i)) & 0xFF);
        TestCatalog cat;
        TProjectHeader header;
        EXPECT_FALSE(DecodeProject(bad, cat, header, nullptr)) << c.what;
    }
}

TEST(ProjectDecode, UnknownHeaderValuesFallBackToDefaults) {
    QByteArray content = EncodeProject(nullptr, {dtProg, true, 1, false});
    content[12] = 9; // device type 8
    content[17] = 7; // processor type 6
    TestCatalog cat;
    TProjectHeader header;
    ASSERT_TRUE(DecodeProject(content, cat, header, nullptr));
    // Values outside the known range are not refused; they become dtNone and 0.
    EXPECT_EQ(header.DeviceType, dtNone);
    EXPECT_EQ(header.processor_type, 0);
}

TEST_F(ProjectFileTest, FailedSaveKeepsThePreviousFile) {
    ASSERT_TRUE(SaveProject(path("keep.zvp"), nullptr, {}).ok);
    QFile before(path("keep.zvp"));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray original = before.readAll();
    before.close();

    // A missing directory makes the save fail, with the error message and caption shown.
    const auto outcome =
        SaveProject(dir.filePath(QStringLiteral("no/such/dir/p.zvp")), nullptr, {});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, QStringLiteral(u"Ошибка сохранения файла!"));
    EXPECT_EQ(outcome.caption, QStringLiteral(u"Ошибка"));

    // Saving over a folder fails too and leaves the folder as it was.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.zvp")));
    EXPECT_FALSE(SaveProject(path("folder.zvp"), nullptr, {}).ok);
    EXPECT_TRUE(QFileInfo(path("folder.zvp")).isDir());

    QFile after(path("keep.zvp"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), original);
    // Only keep.zvp counts as a file, since folder.zvp is a directory, so any leftover temporary
    // file would raise this count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}
