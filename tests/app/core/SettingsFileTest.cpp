/*
 * Tests reading and writing the program's INI-style settings file through TSettingsValues. The
 * cases cover defaults when the file is missing, the exact text of a fresh write and the round
 * trip of every field. They also cover tolerant parsing with clamping, the survival of unknown and
 * stale keys, Windows-1251 input, line breaks in names, and where the file is placed. The fixture
 * gives each test its own QTemporaryDir, so no file carries over from one test to another.
 */
#include "app/core/SettingsFile.h"

#include "platform/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zlv;

// Prints QString readably in gtest failure messages, found by argument-dependent lookup because it
// sits in Qt's namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// A failed open is recorded as a test failure, but the helper still returns what it read, which is
// empty, so the caller's comparison fails too.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// ASSERT in a void helper returns only from the helper. A failed write here is reported, but the
// calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class SettingsFileTest : public ::testing::Test {
protected:
    QString path(const char* name = "Zelvane.ini") const {
        return dir.filePath(QLatin1String(name));
    }
    // ReadSettingsFile's result is ignored here; the tests that use this helper check the values
    // only.
    TSettingsValues readBack() const {
        TSettingsValues v;
        ReadSettingsFile(path(), v);
        return v;
    }
    QTemporaryDir dir;
};

TEST_F(SettingsFileTest, MissingFileGivesDefaults) {
    TSettingsValues v;
    v.NetDevices.push_back({QStringLiteral(u"1.2.3.4"), QStringLiteral(u"x")});
    const TSettingsValues before = v;
    // The prefilled device list shows that a false return leaves the values as they were, rather
    // than clearing them to defaults.
    EXPECT_FALSE(ReadSettingsFile(path(), v));
    EXPECT_EQ(v.Width, 800);
    EXPECT_EQ(v.Height, 600);
    EXPECT_EQ(v.NetDevices, before.NetDevices); // untouched: nothing was read
}

// The whole file as a fresh write lays it out: every key in its order, spaces in keys kept,
// Booleans as 1 and 0, the editor's key in a section after the device keys, sections apart by
// two empty lines.
TEST_F(SettingsFileTest, FreshFileHasEveryKeyInOrder) {
    // The Cyrillic name is compared after decoding the file as UTF-8, so a fresh write stores text
    // in UTF-8.
    TSettingsValues v;
    v.NetDevices = {{QStringLiteral(u"10.0.0.7"), QStringLiteral(u"Токарный")}};
    ASSERT_TRUE(WriteSettingsFile(path(), v));
    const QString expected = QStringLiteral(u"[Window]\n"
                                            "Left=0\n"
                                            "Top=0\n"
                                            "Width=800\n"
                                            "Height=600\n"
                                            "\n\n"
                                            "[Device]\n"
                                            "Current device=0\n"
                                            "Processing=1\n"
                                            "Processor=0\n"
                                            "Timeout=3\n"
                                            "NC-31 Merge=0\n"
                                            "2C42 Fix Prog Num=1\n"
                                            "2C42 del spaces=1\n"
                                            "2C42 del empty strings=1\n"
                                            "2C42 VZ_20x=0\n"
                                            "\n\n"
                                            "[Editor]\n"
                                            "Action=0\n"
                                            "\n\n"
                                            "[NetDevice]\n"
                                            "Num=1\n"
                                            "IP1=10.0.0.7\n"
                                            "name1=Токарный\n");
    EXPECT_EQ(QString::fromUtf8(readAll(path())), expected);
}

// Every value is set away from its default: a negative Left, and each Boolean flipped from the
// value a fresh file holds. A field the writer skipped, or the reader missed, would therefore come
// back as its default and fail. The "=" inside the second name checks that only the first "=" on a
// line ends the key.
TEST_F(SettingsFileTest, EveryValueRoundTrips) {
    TSettingsValues v;
    v.Left = -30;
    v.Top = 45;
    v.Width = 1024;
    v.Height = 700;
    v.CurDeviceNum = 3;
    v.need_proc = false;
    v.processor_type = 1;
    v.Action = 2;
    v.TimeoutFactor = 5;
    v.merge_wrd_cmd = true;
    v.fix_prog_num = false;
    v.del_space = false;
    v.del_empty_string = false;
    v.vz_200 = true;
    v.NetDevices = {{QStringLiteral(u"192.168.1.20"), QStringLiteral(u"Станок 1")},
                    {QStringLiteral(u"192.168.1.21"), QStringLiteral(u"Станок = 2")}};
    ASSERT_TRUE(WriteSettingsFile(path(), v));
    const TSettingsValues r = readBack();
    EXPECT_EQ(r.Left, -30);
    EXPECT_EQ(r.Top, 45);
    EXPECT_EQ(r.Width, 1024);
    EXPECT_EQ(r.Height, 700);
    EXPECT_EQ(r.CurDeviceNum, 3);
    EXPECT_FALSE(r.need_proc);
    EXPECT_EQ(r.processor_type, 1);
    EXPECT_EQ(r.Action, 2);
    EXPECT_EQ(r.TimeoutFactor, 5);
    EXPECT_TRUE(r.merge_wrd_cmd);
    EXPECT_FALSE(r.fix_prog_num);
    EXPECT_FALSE(r.del_space);
    EXPECT_FALSE(r.del_empty_string);
    EXPECT_TRUE(r.vz_200);
    EXPECT_EQ(r.NetDevices, v.NetDevices);
}

// One tolerant-reading case: the raw file text, then the values expected after reading it.
struct TolerantCase {
    const char* text; // the file
    int32_t Width;    // expected
    bool need_proc;   // expected
    int32_t Timeout;  // expected
    size_t net_count; // expected
};

// Values that are not decimal numbers read as the default; a number reads as itself (Booleans
// true when non-zero); the time-out factor keeps to 1 .. 5 and the list to 0 .. 1000 devices.
TEST_F(SettingsFileTest, TolerantReading) {
    // "12abc" and "0x2" are refused whole rather than read as a leading number, while " 640 " is
    // accepted with the spaces around it. Section and key names match in any case. Processing -1
    // and 2 are both true because they are non-zero. Timeout 9 becomes 5 and 0 becomes 1; Num -4
    // becomes 0 and 5000 becomes 1000. 99999999999 does not fit an int32 and reads as 800. Garbage
    // before the first section is skipped without ending the read.
    const TolerantCase cases[] = {
        {"", 800, true, 3, 0},
        {"[Window]\nWidth=abc\n[Device]\nProcessing=yes\nTimeout=\n", 800, true, 3, 0},
        {"[Window]\nWidth=12abc\n[Device]\nTimeout=0x2\n", 800, true, 3, 0},
        {"[Window]\nWidth = 640 \n[Device]\nProcessing=0\nTimeout=2\n", 640, false, 2, 0},
        {"[window]\nwidth=1000\n[DEVICE]\nprocessing=-1\n", 1000, true, 3, 0},
        {"[Device]\nProcessing=2\nTimeout=9\n", 800, true, 5, 0},
        {"[Device]\nTimeout=0\n[NetDevice]\nNum=-4\n", 800, true, 1, 0},
        {"[Window]\nWidth=99999999999\n[NetDevice]\nNum=5000\n", 800, true, 3, 1000},
        {"garbage without sections\n\x01\x02\n[NetDevice]\nNum=1\n", 800, true, 3, 1},
    };
    for (const TolerantCase& c : cases) {
        SCOPED_TRACE(c.text);
        writeAll(path(), QByteArray(c.text));
        TSettingsValues v;
        // True for every case, including an empty file: the result reports that the file was read,
        // not that its values were valid.
        EXPECT_TRUE(ReadSettingsFile(path(), v));
        EXPECT_EQ(v.Width, c.Width);
        EXPECT_EQ(v.need_proc, c.need_proc);
        EXPECT_EQ(v.TimeoutFactor, c.Timeout);
        EXPECT_EQ(v.NetDevices.size(), c.net_count);
        // No case sets Height, so it must stay 600 in every one, whatever else fails to parse.
        EXPECT_EQ(v.Height, 600);
    }
}

TEST_F(SettingsFileTest, MissingDeviceKeysTakeTheirDefaults) {
    writeAll(path(), "[NetDevice]\nNum=2\nIP1=10.1.1.1\n");
    const TSettingsValues v = readBack();
    ASSERT_EQ(v.NetDevices.size(), 2u);
    EXPECT_EQ(v.NetDevices[0].ip, QStringLiteral(u"10.1.1.1"));
    EXPECT_EQ(v.NetDevices[0].name, QStringLiteral(u"device_1"));
    EXPECT_EQ(v.NetDevices[1].ip, QStringLiteral(u"192.168.0.10"));
    EXPECT_EQ(v.NetDevices[1].name, QStringLiteral(u"device_2"));
}

// A shorter list leaves the keys of the longer one in place; the reader counts by Num only.
// Keys and sections the program does not know survive a write too.
TEST_F(SettingsFileTest, ShrinkingTheListKeepsStaleKeys) {
    // A comment line and an unknown section that has a space in its key, both written before the
    // program touches the file.
    writeAll(path(), "; kept comment\n[Other]\nkey with spaces=keep me\n");
    TSettingsValues v;
    v.NetDevices = {{QStringLiteral(u"10.0.0.1"), QStringLiteral(u"A")},
                    {QStringLiteral(u"10.0.0.2"), QStringLiteral(u"B")},
                    {QStringLiteral(u"10.0.0.3"), QStringLiteral(u"C")}};
    ASSERT_TRUE(WriteSettingsFile(path(), v));
    v.NetDevices.resize(1);
    v.NetDevices[0].name = QStringLiteral(u"A2");
    // The second write sets Num to 1 and rewrites IP1 and name1. IP2 to name3 from the first write
    // stay as they were, which is what the expected text below spells out.
    ASSERT_TRUE(WriteSettingsFile(path(), v));

    const QString text = QString::fromUtf8(readAll(path()));
    const QString net = text.mid(text.indexOf(QStringLiteral(u"[NetDevice]")));
    EXPECT_EQ(net, QStringLiteral(u"[NetDevice]\nNum=1\nIP1=10.0.0.1\nname1=A2\nIP2=10.0.0.2\n"
                                  "name2=B\nIP3=10.0.0.3\nname3=C\n"));
    EXPECT_TRUE(text.contains(QStringLiteral(u"key with spaces=keep me")));
    EXPECT_TRUE(text.contains(QStringLiteral(u"; kept comment")));

    // Only one device is read back, because the reader takes Num as the count and ignores the
    // extra IP and name keys.
    const TSettingsValues r = readBack();
    ASSERT_EQ(r.NetDevices.size(), 1u);
    EXPECT_EQ(r.NetDevices[0].name, QStringLiteral(u"A2"));
}

// A file written by a Windows copy of the program is in Windows-1251.
TEST_F(SettingsFileTest, ReadsWindows1251File) {
    // Windows line endings together with a name in Windows-1251 bytes. The name must come back as
    // the same text, so the reader has to decode this file as Windows-1251 and drop the carriage
    // returns.
    writeAll(path(), "[NetDevice]\r\nNum=1\r\nIP1=10.0.0.9\r\nname1=" +
                         toCp1251(QStringLiteral(u"Фрезерный")) + "\r\n");
    const TSettingsValues v = readBack();
    ASSERT_EQ(v.NetDevices.size(), 1u);
    EXPECT_EQ(v.NetDevices[0].name, QStringLiteral(u"Фрезерный"));
}

// A line break in a name must not end the value and start a key of its own.
TEST_F(SettingsFileTest, LineBreakInNameCannotInjectKeys) {
    TSettingsValues v;
    // The name holds "\n" and "\r\n". If these were written as they are, the reader would find
    // Num=50 and Timeout=1 as keys of their own. Each break character becomes a space, so "\r\n"
    // turns into two spaces, and Timeout stays at its default of 3.
    v.NetDevices = {{QStringLiteral(u"10.0.0.1"), QStringLiteral(u"A\nNum=50\r\nTimeout=1")}};
    ASSERT_TRUE(WriteSettingsFile(path(), v));
    const TSettingsValues r = readBack();
    ASSERT_EQ(r.NetDevices.size(), 1u);
    EXPECT_EQ(r.TimeoutFactor, 3);
    EXPECT_EQ(r.NetDevices[0].name, QStringLiteral(u"A Num=50  Timeout=1"));
}

TEST_F(SettingsFileTest, WriteFailureIsReported) {
    // The parent of the target is a regular file, so no file can be created under it, and the
    // write must report false.
    writeAll(path("plainfile"), "x");
    EXPECT_FALSE(
        WriteSettingsFile(path("plainfile") + QStringLiteral(u"/Zelvane.ini"), TSettingsValues{}));
}

// The suffix replaces the program's extension (.exe becomes .log) or is appended when the name has
// no extension.
TEST_F(SettingsFileTest, ProgramSiblingPaths) {
    EXPECT_EQ(ProgramSiblingPath(QStringLiteral(u"/opt/z/Zelvane"), QStringLiteral(u".ini")),
              QStringLiteral(u"/opt/z/Zelvane.ini"));
    EXPECT_EQ(ProgramSiblingPath(QStringLiteral(u"/opt/z/Zelvane.exe"), QStringLiteral(u".log")),
              QStringLiteral(u"/opt/z/Zelvane.log"));
}

// The settings live next to the program when its folder takes them, and in the user's
// configuration folder otherwise.
TEST_F(SettingsFileTest, SettingsPathFallsBackToUserConfig) {
    const QString program = dir.filePath(QStringLiteral(u"Zelvane"));
    // The temporary directory can be written, so the settings sit next to the program.
    EXPECT_EQ(SettingsFilePath(program), dir.filePath(QStringLiteral(u"Zelvane.ini")));

    // The environment is saved here and put back at the end of the test, because qputenv changes
    // it for the whole process.
    const QByteArray old_xdg = qgetenv("XDG_CONFIG_HOME");
    const QByteArray old_home = qgetenv("HOME");
    // The program's "folder" is a regular file, so the settings cannot go next to the program, and
    // the path falls back to the user's configuration folder.
    writeAll(path("notafolder"), "x"); // a program "folder" nothing can be written into
    const QString unwritable = path("notafolder") + QStringLiteral(u"/Zelvane");

    // An absolute XDG_CONFIG_HOME is used as the base, with a "zelvane" folder below it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral(u"cfg"))));
    EXPECT_EQ(SettingsFilePath(unwritable),
              dir.filePath(QStringLiteral(u"cfg/zelvane/Zelvane.ini")));

    // A relative XDG_CONFIG_HOME is ignored, and the base becomes HOME/.config.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    qputenv("HOME", QFile::encodeName(dir.path()));
    EXPECT_EQ(SettingsFilePath(unwritable),
              dir.filePath(QStringLiteral(u".config/zelvane/Zelvane.ini")));

    // The configuration folder is made when the file is first written.
    ASSERT_TRUE(WriteSettingsFile(SettingsFilePath(unwritable), TSettingsValues{}));
    // The .config/zelvane folders did not exist before; WriteSettingsFile created them.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral(u".config/zelvane/Zelvane.ini"))));

    qputenv("XDG_CONFIG_HOME", old_xdg);
    // qputenv with the saved null array would leave the variable set to an empty value, so a
    // variable that was absent before is removed instead.
    if (old_xdg.isNull()) qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", old_home);
}

} // namespace
