// A project file handed to the window while it reads a module waits for the read to end: the
// catalog being filled is never replaced under the transfer.

#include "DeviceWindowSupport.h"

#include "app/core/ProjectFile.h"

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPage = 264; // page size of the emulated modules (status 0x8C)

using OpenRequestDeviceTest = DeviceWindowTest;

TEST_F(OpenRequestDeviceTest, FileHandedOverDuringAReadOpensAfterIt) {
    ASSERT_TRUE(startController()) << lan.error().toStdString();
    auto w = openDeviceWindow();
    choose(*w, 1);
    tick(*w);
    for (int i = 0; i < 2; ++i) {
        TDevCatalogEntry e = binaryEntry(u"P%1"_s.arg(i), randomBytes(4 * kPage, 20u + i));
        ASSERT_TRUE(w->MemDevice->AddCatalogEntry(e));
    }
    script->answers = {QMessageBox::Yes};
    run(*w, w->DeviceBurnAction);
    script->shown.clear();

    // The file to hand over: one program of its own.
    const QString path = dir.filePath(u"Передан.zvp"_s);
    {
        TDeviceCatalog other;
        other.SetMaxProgNum(100);
        TDevCatalogEntry e = binaryEntry(u"OTHER"_s, QByteArray(5, 'x'));
        ASSERT_TRUE(other.AddCatalogEntry(e));
        ASSERT_TRUE(SaveProject(path, &other, TProjectHeader{}).ok);
    }

    // Late replies to data reads keep the read going long enough to hand the file over in it.
    ASSERT_TRUE(lan.stop());
    ASSERT_TRUE(startController(
        {u"--lan-delay"_s, u"100"_s, u"--lan-delay-ms"_s, u"10"_s, u"--lan-fault-cmd"_s, u"61"_s}));
    w->MemDevice->CatalogClear();
    w->project_changed = false;
    w->DeviceRereadAction->setEnabled(true);
    w->DeviceRereadAction->trigger();
    ASSERT_TRUE(w->OperationRunning());
    ASSERT_TRUE(w->RequestOpenProject(path));
    // The answer waits from now on: the window asks as soon as the read ends, which may be
    // before this test looks again. Opening during the read is caught below either way.
    script->answers = {QMessageBox::Ok};

    bool opened_during_read = false;
    ASSERT_TRUE(pumpUntil([&] {
        opened_during_read |= w->OperationRunning() && w->project_name == path;
        return !w->OperationRunning();
    }));
    EXPECT_FALSE(opened_during_read);
    EXPECT_EQ(w->MemDevice->CatalogCount(), 2) << "the read was disturbed";
    // What was read is unsaved work: the usual question comes before the file replaces it.
    ASSERT_TRUE(pumpUntil([&] { return w->openRequests().isEmpty(); }));
    EXPECT_EQ(takeShown(),
              QStringList{u"Предупреждение: Текущий проект не сохранен. Продолжить?"_s});
    EXPECT_EQ(w->project_name, path);
    ASSERT_EQ(w->MemDevice->CatalogCount(), 1);
    EXPECT_EQ(CatalogEntryName(w->MemDevice->Catalog(0)), u"OTHER"_s);
}

} // namespace
