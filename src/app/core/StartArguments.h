#pragma once
// What the program is given when it starts: at most one project file to open (a file manager or
// the desktop entry passes it), or a request for help or the version. Window-free, so the rules
// are tested without a display.

#include <QString>
#include <QStringList>

namespace zlv {

struct TStartArguments {
    QString project;     // the project file to open, absolute; empty: none
    QStringList ignored; // further files, which are not opened (the window holds one project)
    QString error;       // a wrong argument: the program does not start
    bool help = false;
    bool version = false;
};

// args: the arguments after the program's name, with the toolkit's own options already taken
// out. Relative paths are taken from working_folder, the folder the program was started in.
// "--" ends the options; a "file:" address names a local file.
TStartArguments ParseStartArguments(const QStringList& args, const QString& working_folder);

// The help text for standard output.
QString StartUsageText();

} // namespace zlv
