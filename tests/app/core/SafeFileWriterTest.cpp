// The safe file writer: complete files or none, never through a link or over another's file.

#include "app/core/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zlv;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList entries(const QTemporaryDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                   QDir::Name);
}

// Files may grow only to a given size while it lives (writes past it fail with EFBIG), as on a
// full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

} // namespace

TEST(SafeFileWriter, WritesWholeFilesAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("image.bin"));
    const QByteArray bytes(100000, '\x5a');
    {
        TSafeFileWriter w(target);
        ASSERT_TRUE(w.Begin(false)) << w.Error().toStdString();
        EXPECT_FALSE(QFile::exists(target)) << "visible before it is complete";
        ASSERT_EQ(w.write(bytes), bytes.size());
        ASSERT_TRUE(w.Commit()) << w.Error().toStdString();
    }
    EXPECT_TRUE(readAll(target) == bytes);
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("image.bin")});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // Replacing keeps the file's own permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    TSafeFileWriter again(target);
    ASSERT_TRUE(again.Begin(true));
    ASSERT_EQ(again.write("new"), 3);
    ASSERT_TRUE(again.Commit());
    EXPECT_EQ(readAll(target), QByteArray("new"));
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SafeFileWriter, RefusesTargetsItMustNotWrite) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("old.bin"));
    ASSERT_TRUE(put(existing, "keep"));
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    ASSERT_TRUE(QFile::link(existing, link));
    const QString dangling = dir.filePath(QStringLiteral("dangling.bin"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere.bin")), dangling));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const struct {
        QString path;
        bool replace;
        const char* message_part;
    } cases[] = {
        {existing, false, "уже существует"},
        {link, true, "символической ссылкой"},
        {dangling, true, "символической ссылкой"},
        {folder, true, "не является обычным файлом"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TSafeFileWriter w(c.path);
        EXPECT_FALSE(w.Begin(c.replace));
        EXPECT_TRUE(w.Error().contains(QString::fromUtf8(c.message_part)))
            << w.Error().toStdString();
        EXPECT_EQ(w.write("x"), -1);
        EXPECT_FALSE(w.Commit());
        EXPECT_EQ(SafeTargetProblem(c.path, c.replace), w.Error());
    }
    EXPECT_EQ(readAll(existing), QByteArray("keep"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nowhere.bin"))));
    EXPECT_EQ(entries(dir).size(), 4);
}

TEST(SafeFileWriter, RefusesAnotherUsersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
    QTemporaryDir dir;
    const QString theirs = dir.filePath(QStringLiteral("theirs.bin"));
    ASSERT_TRUE(put(theirs, "theirs"));
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    TSafeFileWriter w(theirs);
    EXPECT_FALSE(w.Begin(true));
    EXPECT_TRUE(w.Error().contains(QStringLiteral("другому пользователю")));
    EXPECT_EQ(readAll(theirs), QByteArray("theirs"));
}

// A write that fails on the way (the disk full) and one that is abandoned both leave the old file
// exactly as it was and no temporary behind.
TEST(SafeFileWriter, FailedOrAbandonedWriteKeepsThePreviousFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("image.bin"));
    const QByteArray old(3000, 'o');
    ASSERT_TRUE(put(target, old));
    {
        TSafeFileWriter w(target);
        ASSERT_TRUE(w.Begin(true));
        FileSizeLimit limit(2048);
        const QByteArray chunk(1024, 'n');
        EXPECT_EQ(w.write(chunk), 1024);
        EXPECT_EQ(w.write(chunk), 1024);
        EXPECT_EQ(w.write(chunk), -1) << "the third chunk passes the limit";
        EXPECT_TRUE(w.Failed());
        EXPECT_FALSE(w.Commit());
        EXPECT_FALSE(w.Error().isEmpty());
    }
    EXPECT_TRUE(readAll(target) == old);
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("image.bin")});
    {
        TSafeFileWriter w(target);
        ASSERT_TRUE(w.Begin(true));
        ASSERT_EQ(w.write("partial"), 7);
        EXPECT_TRUE(QFile::exists(w.TemporaryPath()));
    }
    EXPECT_TRUE(readAll(target) == old);
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("image.bin")});
}
