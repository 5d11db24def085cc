// The project reader against files that inflate far beyond their size, damaged files, and very
// large sound projects.

#include "app/core/ProjectFile.h"
#include "support/ProjectBombs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace zlv;
using namespace zlv::test;

namespace {

class TestCatalog : public TDeviceCatalog {
public:
    explicit TestCatalog(int capacity) { SetMaxProgNum(capacity); }
};

// The project in memory before each open, which a refused file must leave as it was.
void addKeeper(TDeviceCatalog& cat) {
    TDevCatalogEntry keep;
    keep.cat_num = 5;
    keep.prog_num = 77;
    keep.prog_size = 1;
    keep.p_buffer = std::make_shared<QByteArray>("k");
    keep.text = std::make_shared<QStringList>();
    keep.file_bin_valid = true;
    ASSERT_TRUE(cat.AddCatalogEntry(keep));
}

} // namespace

TEST(ProjectFileLimits, BombsAreRefusedAndTheProjectInMemoryStays) {
    QTemporaryDir dir;
    const struct {
        const char* what;
        Bomb kind;
    } cases[] = {
        {"a gigabyte of zeros", Bomb::Zeros},
        {"a sound start, then one huge text", Bomb::HugeText},
        {"128 programs of 8 MiB", Bomb::ManyPrograms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bomb = projectBomb(c.kind);
        ASSERT_LT(bomb.size(), 2 << 20);
        const QString path = dir.filePath(QStringLiteral("bomb.zvp"));
        ASSERT_TRUE(writeBytes(path, bomb));
        TestCatalog cat(100000);
        addKeeper(cat);
        TProjectHeader header;
        header.processor_type = 1;
        const ProjectFileOutcome outcome = OpenProject(path, cat, header);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, QStringLiteral(u"Ошибка открытия файла."));
        ASSERT_EQ(cat.CatalogCount(), 1);
        EXPECT_EQ(cat.Catalog(0).prog_num, 77);
        EXPECT_EQ(header.processor_type, 1) << "the header was touched";
    }
}

// A damaged file whose start is sound changes nothing: the project in memory stays whole.
TEST(ProjectFileLimits, DamagedFileLeavesTheProjectInMemory) {
    QTemporaryDir dir;
    QByteArray stream = manyEntriesProject(50);
    stream[stream.size() - 1] = static_cast<char>(stream[stream.size() - 1] ^ 0x55); // checksum
    const QString path = dir.filePath(QStringLiteral("bad.zvp"));
    ASSERT_TRUE(writeBytes(path, stream));
    TestCatalog cat(1000);
    addKeeper(cat);
    TProjectHeader header;
    EXPECT_FALSE(OpenProject(path, cat, header).ok);
    ASSERT_EQ(cat.CatalogCount(), 1);
    EXPECT_EQ(cat.Catalog(0).prog_num, 77);
}

// 100 000 entries, every one saved with program number 1: all load, in order, with their dates,
// and the numbers are unique as far as 16 bits allow.
TEST(ProjectFileLimits, HundredThousandEntriesLoad) {
    QTemporaryDir dir;
    constexpr int n = 100000;
    const QString path = dir.filePath(QStringLiteral("many.zvp"));
    ASSERT_TRUE(writeBytes(path, manyEntriesProject(n)));
    TestCatalog cat(n);
    TProjectHeader header;
    const ProjectFileOutcome outcome = OpenProject(path, cat, header);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.not_loaded, 0);
    ASSERT_EQ(cat.CatalogCount(), n);
    std::set<int> first_65536;
    for (int i = 0; i < n; ++i) {
        const TDevCatalogEntry e = cat.Catalog(i);
        ASSERT_EQ(e.cat_num, i);
        ASSERT_EQ(e.date, 45000.5);
        if (i < 65536) first_65536.insert(e.prog_num);
    }
    EXPECT_EQ(cat.Catalog(0).prog_num, 1);
    EXPECT_EQ(cat.Catalog(1).prog_num, 2);
    EXPECT_EQ(cat.Catalog(65535).prog_num, 0) << "counting up wraps past 65535";
    EXPECT_EQ(first_65536.size(), 65536u);
}
