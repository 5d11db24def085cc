/*
 * Sends command results either to a file through TSafeFileWriter or, when the path is "-", to
 * standard output as raw bytes. writeOutput handles a ready byte array in one step. OutputFile
 * serves callers that need a path to write into: begin gives the real path for a file, or a file
 * in a temporary folder for stdout, and deliver afterwards copies that file to stdout. Both mark
 * stdout as carrying data before anything is written.
 */
#include "cli/CliOutput.h"

#include "app/core/SafeFileWriter.h"
#include "cli/CliCommands.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace zlv::cli {

namespace {

bool toStdout(const QByteArray& bytes, QString& error) {
    // Flushes out() and the C stream first, so text buffered earlier comes before the raw bytes.
    out().flush();
    std::fflush(stdout);
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0) {
        error = QStringLiteral("Ошибка записи в стандартный вывод.");
        return false;
    }
    return true;
}

} // namespace

bool isStdout(const QString& path) {
    return path == QStringLiteral("-");
}

QString outputName(const QString& path) {
    return isStdout(path) ? QStringLiteral("стандартный вывод") : path;
}

QString outputProblem(const QString& path, bool force) {
    if (isStdout(path)) return {};
    const QString problem = SafeTargetProblem(path, force);
    // With force the message is final; without it, the check below decides whether adding --force
    // would clear the problem.
    if (problem.isEmpty() || force) return problem;
    // Only the missing consent can be given on the command line.
    if (!SafeTargetProblem(path, true).isEmpty()) return problem;
    return problem + QStringLiteral(" Замена: --force.");
}

bool writeOutput(const QString& path, const QByteArray& bytes, bool force, QString& error) {
    if (isStdout(path)) {
        setStdoutCarriesData();
        return toStdout(bytes, error);
    }
    error = outputProblem(path, force);
    if (!error.isEmpty()) return false;
    TSafeFileWriter file(path);
    if (!file.Begin(force) || file.write(bytes) != bytes.size() || !file.Commit()) {
        error = file.Error();
        if (error.isEmpty()) error = QStringLiteral("Файл %1 не записан.").arg(path);
        return false;
    }
    return true;
}

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;

bool OutputFile::begin(const QString& path, bool force, QString& error) {
    target_ = path;
    if (!isStdout(path)) {
        error = outputProblem(path, force);
        path_ = path;
        replace_ = force;
        return error.isEmpty();
    }
    setStdoutCarriesData();
    temp_ = std::make_unique<QTemporaryDir>();
    if (!temp_->isValid()) {
        error = QStringLiteral("Не удалось создать временную папку: %1.").arg(temp_->errorString());
        return false;
    }
    path_ = temp_->filePath(QStringLiteral("output"));
    // The temporary file belongs to this object alone, so replacing it is always allowed.
    replace_ = true;
    return true;
}

bool OutputFile::deliver(QString& error) {
    // File targets were written in place, so nothing is left to copy.
    if (!isStdout(target_)) return true;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Ошибка открытия файла.");
        return false;
    }
    const QByteArray bytes = file.readAll();
    return toStdout(bytes, error);
}

} // namespace zlv::cli
