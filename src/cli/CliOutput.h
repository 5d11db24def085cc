#pragma once
// Where a verb's output goes: a file, written whole or not at all and never over an existing
// file without --force, or standard output when the name is "-" (binary content too). Every
// verb that writes an output takes it through here.

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace zlv::cli {

bool isStdout(const QString& path);
// How the outcome lines name the output: the file, or "стандартный вывод".
QString outputName(const QString& path);
// Empty when the output may be written as asked; otherwise the message to print (an existing
// file without --force names the option). For checks before anything is done.
QString outputProblem(const QString& path, bool force);
// Writes the whole content; false with the message in error (the file keeps what it held).
bool writeOutput(const QString& path, const QByteArray& bytes, bool force, QString& error);

// For a job that writes to a path of its own (saving a project, reading an image): the path to
// hand it, a temporary file when the output is standard output, whose content deliver() then
// copies there.
class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the target (as outputProblem) and prepares the temporary file.
    bool begin(const QString& path, bool force, QString& error);
    // The path the job writes to, and whether it may replace what is there.
    QString path() const { return path_; }
    bool replace() const { return replace_; }
    // After the job has written path(): for "-", copies it to standard output.
    bool deliver(QString& error);

private:
    QString target_;
    QString path_;
    bool replace_ = false;
    std::unique_ptr<QTemporaryDir> temp_;
};

} // namespace zlv::cli
