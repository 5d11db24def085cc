#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace zlv {
namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kDone[] = "ok\n";
constexpr qint64 kMaxRequest = 64;
constexpr int kIdleClientMs = 5000;

} // namespace

TSingleInstance::TSingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder) {
    connect(&server_, &QLocalServer::newConnection, this, &TSingleInstance::onNewConnection);
}

TSingleInstance::~TSingleInstance() {
    server_.close();
    if (lock_) lock_->unlock();
}

QString TSingleInstance::lockPath() const {
    return QDir(folder_).filePath(QStringLiteral(u"zlv_manager_mutex.lock"));
}

QString TSingleInstance::socketPath() const {
    return QDir(folder_).filePath(QStringLiteral(u"zlv_manager_mutex"));
}

QString TSingleInstance::DefaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime;
    return QDir(QDir::tempPath()).filePath(QStringLiteral(u"zelvane-%1").arg(::getuid()));
}

// The folder must be ours and closed to others: anyone able to write there could hold the lock
// or plant a socket and keep our program from starting.
bool TSingleInstance::preparePrivateFolder() const {
    const QByteArray path = QFile::encodeName(folder_);
    ::mkdir(path.constData(), 0700); // an existing folder is checked below
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0022) == 0;
}

bool TSingleInstance::claim() {
    if (!preparePrivateFolder()) return true;
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Never stale by age: the first copy holds it for its whole run. A lock left by a copy
    // that died is recognised by its process being gone.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        const bool other_copy = lock_->error() == QLockFile::LockFailedError;
        lock_.reset();
        return !other_copy;
    }
    // The lock is ours, so a socket file left behind belongs to no one.
    QLocalServer::removeServer(socketPath());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(socketPath());
    return true;
}

bool TSingleInstance::askFirstToRaise(int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    QLocalSocket socket;
    // The first copy may still be starting and not listening yet.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) return false;
    }
    return socket.readLine() == kDone;
}

void TSingleInstance::onNewConnection() {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QTimer::singleShot(kIdleClientMs, client, &QLocalSocket::abort);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (!client->canReadLine()) {
                if (client->bytesAvailable() > kMaxRequest) client->abort();
                return;
            }
            const QByteArray request = client->readLine(kMaxRequest);
            if (request == kRaise) {
                emit raiseRequested();
                client->write(kDone);
                client->flush();
            }
            client->disconnectFromServer();
        });
    }
}

} // namespace zlv
