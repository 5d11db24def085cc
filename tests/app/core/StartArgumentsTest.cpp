// What the program makes of its command line: one project file, made absolute against the folder
// the start came from; help and version; wrong options refused rather than taken for files.

#include "app/core/StartArguments.h"

#include <gtest/gtest.h>

using namespace zlv;

namespace {

// One command line: a label for the trace, the arguments, and the expected result. That result is
// the absolute project path, the extra file arguments that are not opened (made absolute the same
// way), and whether an error, help or version is expected.
struct ArgCase {
    const char* name;
    QStringList args;
    QString project;
    QStringList ignored;
    bool error;
    bool help;
    bool version;
};

// The start folder holds non-ASCII text, so every joined path also checks that such names pass
// through unchanged.
TEST(StartArguments, TableOfCommandLines) {
    const QString here = QStringLiteral(u"/home/оператор/проекты");
    // A relative name is joined to the start folder without removing "..". A file address is
    // percent-decoded; an address on localhost is accepted and any other host is refused. Only the
    // first file is opened. An unknown option is an error even after a file, and the project is
    // then empty. The first "--" ends options, so an argument after it is a file even when it
    // starts with a dash or is "--" itself. Help keeps the file that came with it.
    const std::vector<ArgCase> cases = {
        {"nothing", {}, {}, {}, false, false, false},
        {"relative file is this start's",
         {QStringLiteral(u"Деталь.zvp")},
         QStringLiteral(u"/home/оператор/проекты/Деталь.zvp"),
         {},
         false,
         false,
         false},
        {"relative with a folder, not cleaned",
         {QStringLiteral(u"../b/x.zvp")},
         QStringLiteral(u"/home/оператор/проекты/../b/x.zvp"),
         {},
         false,
         false,
         false},
        {"absolute kept",
         {QStringLiteral(u"/tmp/a.zvp")},
         QStringLiteral(u"/tmp/a.zvp"),
         {},
         false,
         false,
         false},
        {"file address from a file manager",
         {QStringLiteral(u"file:///tmp/%D0%94%20%D1%80.zvp")},
         QStringLiteral(u"/tmp/Д р.zvp"),
         {},
         false,
         false,
         false},
        {"file address on this host",
         {QStringLiteral(u"file://localhost/tmp/a.zvp")},
         QStringLiteral(u"/tmp/a.zvp"),
         {},
         false,
         false,
         false},
        {"remote address refused",
         {QStringLiteral(u"file://host/x.zvp")},
         {},
         {},
         true,
         false,
         false},
        {"second and third files not opened",
         {QStringLiteral(u"/a.zvp"), QStringLiteral(u"b.zvp"), QStringLiteral(u"/c.zvp")},
         QStringLiteral(u"/a.zvp"),
         {QStringLiteral(u"/home/оператор/проекты/b.zvp"), QStringLiteral(u"/c.zvp")},
         false,
         false,
         false},
        {"unknown option refused, not a file", {QStringLiteral(u"-x")}, {}, {}, true, false, false},
        {"unknown long option",
         {QStringLiteral(u"/a.zvp"), QStringLiteral(u"--open")},
         {},
         {},
         true,
         false,
         false},
        {"a lone dash is no file", {QStringLiteral(u"-")}, {}, {}, true, false, false},
        {"after -- a dash starts a file name",
         {QStringLiteral(u"--"), QStringLiteral(u"-x.zvp")},
         QStringLiteral(u"/home/оператор/проекты/-x.zvp"),
         {},
         false,
         false,
         false},
        {"-- twice: the second is a file",
         {QStringLiteral(u"--"), QStringLiteral(u"--")},
         QStringLiteral(u"/home/оператор/проекты/--"),
         {},
         false,
         false,
         false},
        {"empty name refused", {QString()}, {}, {}, true, false, false},
        {"help", {QStringLiteral(u"-h")}, {}, {}, false, true, false},
        {"long help with a file",
         {QStringLiteral(u"a.zvp"), QStringLiteral(u"--help")},
         QStringLiteral(u"/home/оператор/проекты/a.zvp"),
         {},
         false,
         true,
         false},
        {"version", {QStringLiteral(u"--version")}, {}, {}, false, false, true},
    };
    for (const ArgCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TStartArguments got = ParseStartArguments(c.args, here);
        // Compared as std::string so that a mismatch prints readable paths.
        EXPECT_EQ(got.project.toStdString(), c.project.toStdString());
        EXPECT_EQ(got.ignored, c.ignored);
        // The error is a message, and any non-empty message means the command line was refused.
        EXPECT_EQ(!got.error.isEmpty(), c.error) << got.error.toStdString();
        EXPECT_EQ(got.help, c.help);
        EXPECT_EQ(got.version, c.version);
    }
}

// The message names what was wrong, so a typo is found at once.
TEST(StartArguments, ErrorNamesTheArgument) {
    // The error quotes the offending argument itself. The usage text shows the file argument in
    // the form the help gives it.
    const TStartArguments got = ParseStartArguments({QStringLiteral(u"--verbose")}, u"/"_qs);
    EXPECT_TRUE(got.error.contains(QStringLiteral(u"--verbose"))) << got.error.toStdString();
    EXPECT_TRUE(StartUsageText().contains(QStringLiteral(u"ФАЙЛ.zvp")));
}

} // namespace
