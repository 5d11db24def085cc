/*
 * Draws the progress that TProgress reports on stderr, and does nothing with --quiet. On a
 * terminal it redraws a 30-cell bar in place and marks the line open so that later output can end
 * it. Otherwise it prints a percent line each time the tenth changes.
 */
#include "cli/CliProgress.h"

#include "cli/CliCommands.h"

#include <algorithm>

#include <unistd.h>

namespace zlv::cli {

CliProgress::CliProgress() : tty_(::isatty(STDERR_FILENO) == 1) {}

void CliProgress::SetPosition(int percent) {
    if (quiet()) return;
    percent = std::clamp(percent, 0, 100);
    if (tty_) {
        const int filled = percent * 30 / 100;
        err() << QStringLiteral("\r[%1%2] %3%")
                     .arg(QString(filled, u'#'), QString(30 - filled, u' '))
                     .arg(percent, 3);
        err().flush();
        setProgressLineOpen(true);
    } else if (percent / 10 != last_ / 10 || (percent == 100 && last_ != 100)) {
        err() << percent << QStringLiteral("%\n");
        err().flush();
    }
    last_ = percent;
}

void CliProgress::Line(const QString& text) {
    if (quiet()) return;
    endBar();
    err() << text << u'\n';
    err().flush();
    // Setting last_ to -10 puts it in tenth -1, so the next position, even 0, always counts as a
    // new tenth and prints after the text.
    last_ = -10;
}

void CliProgress::endBar() {
    endProgressLine();
}

} // namespace zlv::cli
