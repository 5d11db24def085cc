#include "app/SingleInstance.h"

#include "app/core/InstanceMessage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace zlv {
namespace {

constexpr int kIdleClientMs = 5000;
constexpr qint64 kMaxReply = 16;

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

QByteArray TSingleInstance::ask(const QByteArray& request, int connect_timeout_ms,
                                int answer_timeout_ms, bool* delivered) {
    if (delivered) *delivered = false;
    const QDeadlineTimer connecting(connect_timeout_ms);
    QLocalSocket socket;
    // The first copy may still be starting and not listening yet.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(connecting.remainingTime()))) break;
        if (connecting.hasExpired()) return {};
        QThread::msleep(50);
    }
    const QDeadlineTimer answering(answer_timeout_ms);
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(answering.remainingTime()))) return {};
    }
    if (delivered) *delivered = true;
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kMaxReply) return {};
        if (!socket.waitForReadyRead(static_cast<int>(answering.remainingTime()))) return {};
    }
    return socket.readLine(kMaxReply);
}

bool TSingleInstance::askFirstToRaise(int timeout_ms) {
    return ask(RaiseRequest(), timeout_ms, timeout_ms) == AcceptedReply();
}

TSingleInstance::THandOver TSingleInstance::askFirstToOpen(const QString& absolute_path,
                                                           int connect_timeout_ms,
                                                           int answer_timeout_ms) {
    const QByteArray request = OpenRequest(absolute_path);
    if (request.isEmpty()) return THandOver::Refused;
    bool delivered = false;
    const QByteArray reply = ask(request, connect_timeout_ms, answer_timeout_ms, &delivered);
    if (reply == AcceptedReply()) return THandOver::Accepted;
    if (reply == RefusedReply()) return THandOver::Refused;
    return delivered ? THandOver::Unconfirmed : THandOver::NoAnswer;
}

void TSingleInstance::onNewConnection() {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QTimer::singleShot(kIdleClientMs, client, &QLocalSocket::abort);
        // The socket is private to this user, yet what comes over it is read strictly: one
        // request of bounded length per connection.
        auto received = std::make_shared<QByteArray>();
        connect(client, &QLocalSocket::readyRead, this, [this, client, received] {
            received->append(client->read(kMaxOpenPathBytes + 64 - received->size()));
            const TInstanceRequest request = ParseInstanceRequest(*received);
            switch (request.kind) {
            case TInstanceRequest::Incomplete:
                return;
            case TInstanceRequest::Invalid:
                client->abort();
                return;
            case TInstanceRequest::Raise:
                emit raiseRequested();
                client->write(AcceptedReply());
                break;
            case TInstanceRequest::Open: {
                const bool taken = open_handler_ && open_handler_(request.path);
                client->write(taken ? AcceptedReply() : RefusedReply());
                break;
            }
            }
            // One answer per connection, whatever else comes.
            disconnect(client, &QLocalSocket::readyRead, this, nullptr);
            client->flush();
            client->disconnectFromServer();
        });
    }
}

} // namespace zlv
