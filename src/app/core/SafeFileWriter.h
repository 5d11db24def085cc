#pragma once
// A file that is written whole or not at all. The bytes go to a temporary file in the target's
// folder; every write, the flush to disk and the close are checked; only then is the temporary
// renamed over the target. Until then the target keeps what it held, and a failed or abandoned
// write leaves nothing behind. The target must not be a symbolic link, nor (when it exists) a
// file of another user or anything but a regular file.
//
// It is a QIODevice (write-only, unbuffered), so the worker can write a module image straight
// into it as its ImageStream.

#include <QIODevice>
#include <QString>

namespace zlv {

class TSafeFileWriter : public QIODevice {
public:
    explicit TSafeFileWriter(QString target);
    // An uncommitted write is abandoned: the temporary file is removed.
    ~TSafeFileWriter() override;

    // Checks the target and creates the temporary file. replace: an existing target may be
    // replaced (otherwise it is refused). False with the operator's message in Error().
    bool Begin(bool replace);
    // Flushes to disk, closes and renames over the target; false (target untouched, temporary
    // removed) when any of it fails or an earlier write failed.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

    QString Error() const { return error_; }
    QString Target() const { return target_; }
    // The temporary file while a write is under way (empty otherwise).
    QString TemporaryPath() const { return temp_; }
    // Whether a write has failed since Begin.
    bool Failed() const { return failed_; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool fail(const QString& message);
    QString target_;
    QString temp_;
    QString error_;
    int fd_ = -1;
    bool failed_ = false;
    bool existed_ = false;
    unsigned existing_mode_ = 0;
};

// Checks that path may be written by the safe writer (not a symbolic link; when it exists, a
// regular file of this user; an existing file only with replace). Empty when it may; otherwise
// the operator's message. For commands that check before a long operation starts.
QString SafeTargetProblem(const QString& path, bool replace);

} // namespace zlv
