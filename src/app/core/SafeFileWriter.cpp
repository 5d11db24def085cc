/*
 * Provides a write-only QIODevice that writes into a temporary file beside the target and puts it
 * in place only on Commit, by rename. The target therefore holds either its old content or the
 * complete new content. Begin checks the target and creates the temporary file, writeData fills
 * it, and Commit sets permissions, syncs, re-checks the target and renames. Discard closes and
 * removes the temporary file, and both Begin and the destructor run it. Only the first error
 * message is kept, and failed_ makes every later write and Commit fail.
 */
#include "app/core/SafeFileWriter.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zlv {

namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

QString SafeTargetProblem(const QString& path, bool replace) {
    struct stat st {};
    // lstat does not follow a link, so a symbolic link is reported as such rather than written
    // through. A target that does not exist yet is no problem.
    if (::lstat(nativePath(path).constData(), &st) != 0) {
        if (errno == ENOENT) return {};
        return QStringLiteral("Файл %1 недоступен: %2.").arg(path, systemError(errno));
    }
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("Файл %1 является символической ссылкой; запись в него не "
                              "выполняется.")
            .arg(path);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 не является обычным файлом; запись в него не выполняется.")
            .arg(path);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("Файл %1 принадлежит другому пользователю; запись в него не "
                              "выполняется.")
            .arg(path);
    if (!replace)
        return QStringLiteral("Файл %1 уже существует; для замены нужно явное согласие.").arg(path);
    return {};
}

TSafeFileWriter::TSafeFileWriter(QString target) : target_(std::move(target)) {}

TSafeFileWriter::~TSafeFileWriter() {
    Discard();
}

// Later failures keep the first message, which is the one the operator sees.
bool TSafeFileWriter::fail(const QString& message) {
    if (error_.isEmpty()) error_ = message;
    failed_ = true;
    return false;
}

bool TSafeFileWriter::Begin(bool replace) {
    Discard();
    error_.clear();
    failed_ = false;
    const QString problem = SafeTargetProblem(target_, replace);
    if (!problem.isEmpty()) return fail(problem);
    struct stat st {};
    existed_ = ::lstat(nativePath(target_).constData(), &st) == 0;
    // The mask 07777 keeps the permission bits together with the setuid, setgid and sticky bits,
    // so that Commit can restore them exactly.
    existing_mode_ = existed_ ? (st.st_mode & 07777) : 0;

    // In the target's folder, so the final rename never crosses file systems.
    const QFileInfo info(target_);
    // Example: /home/u/a.zvp gives /home/u/.a.zvp.XXXXXX. mkostemp replaces the X's in place in
    // templ, and the result is then read back as temp_.
    QByteArray templ = nativePath(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                  QStringLiteral(".XXXXXX"));
    fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd_ < 0)
        return fail(QStringLiteral("Не удалось создать временный файл рядом с %1: %2.")
                        .arg(target_, systemError(errno)));
    temp_ = QFile::decodeName(templ);
    // Unbuffered means QIODevice keeps no buffer of its own, so every write reaches writeData and
    // an error is known at once.
    setOpenMode(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

qint64 TSafeFileWriter::readData(char*, qint64) {
    return -1;
}

qint64 TSafeFileWriter::writeData(const char* data, qint64 len) {
    if (fd_ < 0 || failed_) return -1;
    qint64 done = 0;
    while (done < len) {
        const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(len - done));
        // An interrupted write is retried. A write that moves no bytes is reported as lack of
        // space.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(QStringLiteral("Ошибка записи файла %1: %2.")
                     .arg(target_, systemError(n < 0 ? errno : ENOSPC)));
            setErrorString(error_);
            return -1;
        }
        done += n;
    }
    return done;
}

bool TSafeFileWriter::Commit() {
    if (fd_ < 0) return fail(QStringLiteral("Файл %1 не записан.").arg(target_));
    bool ok = !failed_;
    // A new file gets the usual permissions; a replaced one keeps its own.
    if (ok) {
        mode_t mode = existing_mode_;
        if (!existed_) {
            // umask can only be read by setting it, so it is set and then restored at once.
            // Example: mask 022 gives 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(fd_, mode) != 0)
            ok = fail(
                QStringLiteral("Ошибка записи файла %1: %2.").arg(target_, systemError(errno)));
    }
    if (ok && ::fsync(fd_) != 0)
        ok = fail(QStringLiteral("Ошибка записи файла %1: %2.").arg(target_, systemError(errno)));
    // The descriptor is closed even after a failure. A close error counts only when nothing failed
    // before it.
    if (::close(fd_) != 0 && ok)
        ok = fail(QStringLiteral("Ошибка записи файла %1: %2.").arg(target_, systemError(errno)));
    fd_ = -1;
    setOpenMode(QIODevice::NotOpen);
    if (ok) {
        // The target may have changed while the file was written.
        const QString problem = SafeTargetProblem(target_, existed_);
        if (!problem.isEmpty()) ok = fail(problem);
    }
    if (ok && ::rename(nativePath(temp_).constData(), nativePath(target_).constData()) != 0)
        ok = fail(
            QStringLiteral("Не удалось заменить файл %1: %2.").arg(target_, systemError(errno)));
    if (!ok) {
        ::unlink(nativePath(temp_).constData());
        temp_.clear();
        return false;
    }
    temp_.clear();
    // Make the rename itself durable; the file is complete either way.
    const int dir = ::open(nativePath(QFileInfo(target_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void TSafeFileWriter::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(nativePath(temp_).constData());
        temp_.clear();
    }
    // Closing the QIODevice side makes isOpen false, so the object can be passed to Begin again.
    if (isOpen()) setOpenMode(QIODevice::NotOpen);
}

} // namespace zlv
