#pragma once
// The progress window of a module command, on stderr: a bar redrawn in place on a terminal,
// a line per tenth otherwise, nothing with --quiet. Standard output never carries progress.

#include "platform/Progress.h"

#include <QString>

namespace zlv::cli {

class CliProgress : public TProgress {
public:
    CliProgress();
    void SetPosition(int percent) override;
    // A line of text of the progress window (its caption or text).
    void Line(const QString& text);
    // Ends the bar's line so that the next output starts on a line of its own.
    void endBar();

private:
    bool tty_;
    int last_ = -10;
};

} // namespace zlv::cli
