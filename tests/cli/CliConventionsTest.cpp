// zelvane-cli's conventions across the verbs that need no device: one language, one exit status
// for wrong arguments, outputs that are never replaced unasked, "-" for standard output, the
// format names the window prints, --version and --quiet, and a project file told apart from
// anything else.

#include "app/core/AppVersion.h"
#include "app/core/ProjectFile.h"
#include "support/CliRunner.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CliConventions : public ::testing::Test, public CliFolder {
protected:
    void SetUp() override {
        write("p.txt", "N1 X5\r\nN2 G1 Y-3\r\n");
        write("old", "keep me");
    }
    // The binary output of run, as bytes.
    QByteArray bytesOut(const QStringList& args) const {
        zlv::test::ChildProcess p;
        if (!p.start(qEnvironmentVariable("ZLV_CLI"), resolve(args)) || !p.waitFor(60000))
            return {};
        return p.exitStatus() == 0 ? p.allOutput() : QByteArray("<failed>");
    }
};

QStringList words(const char* text) {
    return QString::fromUtf8(text).split(u' ');
}

bool hasCyrillic(const QString& text) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(cyrillic);
}

// English prose that used to appear in results and errors.
bool hasEnglishProse(const QString& text) {
    static const QRegularExpression english(QStringLiteral(
        "\\b(usage|needs|unknown|cannot|the|is not|programs|bytes|\\d+ lines|written|"
        "read into|exists|expected|not a)\\b"));
    return text.contains(english);
}

// Wrong arguments exit 2 with nothing done, whichever verb; a job tried and failed exits 1; both
// with one line in the operators' language, and the help pages speak it too.
TEST_F(CliConventions, ExitStatusesAndLanguageAreTheSameForEveryVerb) {
    const struct {
        int status;
        QStringList args;
    } cases[] = {
        {2, {}},
        {2, words("nonsense")},
        {2, words("--frobnicate")},
        {2, words("project")},
        {2, words("project frob")},
        {2, words("project show")},
        {2, words("project show --all @x.zvp")},
        {2, words("project create @n.zvp --type zz")},
        {2, words("project create")},
        {2, words("convert")},
        {2, words("convert --format zz --to-binary @p.txt @o.bin")},
        {2, words("convert --format 2c42 @p.txt @o.bin")},
        {2, words("frame")},
        {2, words("frame shuffle @p.txt @o.txt")},
        {2, words("frame renumber @p.txt")},
        {2, words("frame renumber --bogus @p.txt @o.txt")},
        {2, words("scan 127.0.0.1")},
        {2, words("scan 127.0.0.1 nowhere")},
        {2, words("scan 127.0.0.5 127.0.0.1")},
        {2, words("scan --port 0 127.0.0.1 127.0.0.2")},
        {2, words("module info")},
        {2, words("module --lan 127.0.0.1")},
        {2, words("module --lan 999.1.1.1 info")},
        {2, words("module --lan 127.0.0.1:0 info")},
        {2, words("module --lan 127.0.0.1 frob")},
        {2, words("module --lan 127.0.0.1 --timeout-factor 9 info")},
        {2, words("module --usb --wmp info")},
        {2, words("module --lan 127.0.0.1 --full read-image @o.bin")},
        {2, words("module --lan 127.0.0.1 read-project")},
        {2, words("module --lan 127.0.0.1 erase extra")},
        {1, words("project show @missing.zvp")},
        {1, words("project create @n.zvp --text @missing.txt")},
        {1, words("convert --format nc31 --to-text @missing.bin @o.txt")},
        {1, words("frame renumber @missing.txt @o.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        const QString error = r.err.trimmed().split(u'\n').last();
        EXPECT_TRUE(hasCyrillic(error)) << r.err.toStdString();
        EXPECT_FALSE(hasEnglishProse(r.err)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty() || c.args.size() <= 1) << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(path("o.bin")) || QFile::exists(path("o.txt")) ||
                     QFile::exists(path("n.zvp")));
    }

    const QStringList helps[] = {
        words("--help"),
        words("project --help"),
        words("convert --help"),
        words("frame --help"),
        words("scan --help"),
        words("module --help"),
        words("module info --help"),
        words("module --lan 127.0.0.1 read-project --help"),
    };
    for (const QStringList& h : helps) {
        SCOPED_TRACE(h.join(u' ').toStdString());
        const CliResult r = run(h);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.contains(QStringLiteral("использование:"))) << r.out.toStdString();
        EXPECT_FALSE(hasEnglishProse(r.out)) << r.out.toStdString();
    }
    // The statuses are documented where a user looks first.
    const CliResult top = run(words("--help"));
    for (const char* status : {"  0 ", "  1 ", "  2 ", "  130 "})
        EXPECT_TRUE(top.out.contains(QString::fromLatin1(status))) << status;
}

// Each module verb has a page of its own, naming its arguments and only the options it takes.
TEST_F(CliConventions, EveryModuleVerbHasItsOwnHelpPage) {
    const struct {
        const char* verb;
        const char* args;
        const char* has;
        const char* lacks;
    } pages[] = {
        {"info", "info", "--timeout-factor", "--keep-partial"},
        {"read-project", "read-project ВЫХОД.zvp", "--keep-partial", "--vz200"},
        {"write-project", "write-project ВХОД.zvp", "--vz200", "--keep-partial"},
        {"erase", "erase [--full]", "--full", "--vz200"},
        {"test", "test [--full]", "--full", "--keep-partial"},
        {"read-image", "read-image ВЫХОД.bin", "--force", "--full"},
        {"write-image", "write-image ВХОД.bin", "--force", "--keep-partial"},
    };
    const QString overview = run(words("module --help")).out;
    for (const auto& p : pages) {
        SCOPED_TRACE(p.verb);
        const CliResult r =
            run({QStringLiteral("module"), QString::fromUtf8(p.verb), QStringLiteral("--help")});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out, overview);
        EXPECT_TRUE(r.out.contains(QStringLiteral("[ПАРАМЕТРЫ] ") + QString::fromUtf8(p.args)))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(p.has)));
        EXPECT_FALSE(r.out.contains(QString::fromUtf8(p.lacks))) << r.out.toStdString();
        EXPECT_TRUE(overview.contains(QString::fromUtf8(p.args)));
    }
}

// The format names as the window and "project show" print them, in any case, convert exactly as
// the Latin option names do.
TEST_F(CliConventions, FormatsGoByTheirCyrillicNamesToo) {
    const struct {
        const char* latin;
        const char* other;
    } names[] = {
        {"2c42", "2С42"}, {"2c42", "2с42"},    {"2c42", "2C42"}, {"2c42", "2Р22"},
        {"vz", "ВЗ-20х"}, {"vz", "вз"},        {"vz", "VZ"},     {"nc31", "НЦ-31"},
        {"nc31", "нц31"}, {"nc31", "МС-2109"}, {"nc31", "NC31"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.other);
        const QByteArray expected = bytesOut(
            {QStringLiteral("convert"), QStringLiteral("--format"), QString::fromLatin1(n.latin),
             QStringLiteral("--to-binary"), QStringLiteral("@p.txt"), QStringLiteral("-")});
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(bytesOut({QStringLiteral("convert"), QStringLiteral("--format"),
                            QString::fromUtf8(n.other), QStringLiteral("--to-binary"),
                            QStringLiteral("@p.txt"), QStringLiteral("-")}),
                  expected);
    }
    // A project's type by the same names.
    const CliResult nc31 =
        run({QStringLiteral("project"), QStringLiteral("create"), QStringLiteral("@t.zvp"),
             QStringLiteral("--type"), QStringLiteral("НЦ-31")});
    ASSERT_EQ(nc31.status, 0) << nc31.err.toStdString();
    EXPECT_TRUE(run({QStringLiteral("project"), QStringLiteral("show"), QStringLiteral("@t.zvp")})
                    .out.contains(QStringLiteral("НЦ-31 / МС-2109")));
    const CliResult not_a_type =
        run({QStringLiteral("project"), QStringLiteral("create"), QStringLiteral("@u.zvp"),
             QStringLiteral("--type"), QStringLiteral("ВЗ-20х")});
    EXPECT_EQ(not_a_type.status, 2);
}

// Every verb that writes a file keeps an existing one unless --force is given, and then replaces
// it whole.
TEST_F(CliConventions, NoVerbReplacesAFileUnasked) {
    const QStringList writers[] = {
        words("convert --format 2c42 --to-binary @p.txt @old"),
        words("frame renumber @p.txt @old"),
        words("project create @old --text @p.txt"),
    };
    for (const QStringList& w : writers) {
        SCOPED_TRACE(w.join(u' ').toStdString());
        write("old", "keep me");
        const CliResult refused = run(w);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("--force"))) << refused.err.toStdString();
        EXPECT_EQ(read("old"), QByteArray("keep me"));
        const CliResult forced = run(w + QStringList{QStringLiteral("--force")});
        EXPECT_EQ(forced.status, 0) << forced.err.toStdString();
        EXPECT_NE(read("old"), QByteArray("keep me"));
    }
    // Only the output and the inputs are left: no temporary beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("old"), QStringLiteral("p.txt")}));
}

// "-" sends the output to standard output, binary forms included, byte for byte what the file
// would hold; the outcome line then goes to stderr, and nothing else reaches stdout.
TEST_F(CliConventions, DashIsStandardOutput) {
    const QStringList pairs[][2] = {
        {words("convert --format 2c42 --to-binary @p.txt @f.out"),
         words("convert --format 2c42 --to-binary @p.txt -")},
        {words("convert --format 2c42 --to-text @bin @f.out --encoding cp1251"),
         words("convert --format 2c42 --to-text @bin - --encoding cp1251")},
        {words("frame renumber @p.txt @f.out"), words("frame renumber @p.txt -")},
    };
    write("bin", QByteArray::fromHex("4EB1D8350A4EB20A"));
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[1].join(u' ').toStdString());
        QFile::remove(path("f.out"));
        ASSERT_EQ(run(pair[0]).status, 0);
        const QByteArray file = read("f.out");
        EXPECT_EQ(bytesOut(pair[1]), file);
        const CliResult r = run(pair[1]);
        EXPECT_TRUE(r.err.contains(QStringLiteral("стандартный вывод"))) << r.err.toStdString();
    }
    // A project on stdout is a project.
    const QByteArray project = bytesOut(words("project create - --text @p.txt"));
    write("piped.zvp", project);
    zlv::TDeviceCatalog catalog;
    catalog.SetMaxProgNum(100);
    zlv::TProjectHeader header;
    ASSERT_TRUE(zlv::OpenProject(path("piped.zvp"), catalog, header).ok);
    EXPECT_EQ(catalog.CatalogCount(), 1);
}

TEST_F(CliConventions, VersionAndQuiet) {
    const CliResult v = run(words("--version"));
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, QStringLiteral("zelvane-cli ") + zlv::StrVersion() + u'\n');

    // Quiet: no outcome line on success; the error still comes on failure.
    const CliResult done = run(words("--quiet convert --format 2c42 --to-binary @p.txt @q.bin"));
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.out + done.err, QString());
    EXPECT_TRUE(QFile::exists(path("q.bin")));
    const CliResult quiet_fail = run(words("convert -q --format 2c42 --to-binary @p.txt @q.bin"));
    EXPECT_EQ(quiet_fail.status, 1);
    EXPECT_TRUE(quiet_fail.err.contains(QStringLiteral("--force")));
    // Asked-for data still comes.
    ASSERT_EQ(run(words("-q project create @q.zvp --text @p.txt")).status, 0);
    const CliResult shown = run(words("-q project show @q.zvp"));
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(shown.out.contains(QStringLiteral("программ:          1")))
        << shown.out.toStdString();
}

// A file that is not a project is called that, distinct from a missing file and from a
// damaged project.
TEST_F(CliConventions, NotAProjectFileIsSaidAsSuch) {
    ASSERT_EQ(run(words("project create @good.zvp --text @p.txt")).status, 0);
    const QByteArray good = read("good.zvp");
    write("text.zvp", "N1 X5\r\n");
    write("cut.zvp", good.left(good.size() / 2));
    write("packed.zvp",
          qCompress(QByteArray("just some text")).mid(4)); // a zlib stream, no project
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"@text.zvp", "не файл проекта"},
        {"@packed.zvp", "не файл проекта"},
        {"@cut.zvp", "повреждён"},
        {"@none.zvp", "не найден"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CliResult r =
            run({QStringLiteral("project"), QStringLiteral("show"), QString::fromLatin1(c.file)});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Ошибка открытия файла.")));
        EXPECT_FALSE(r.err.contains(QStringLiteral("zlib"), Qt::CaseInsensitive));
    }
}

} // namespace
