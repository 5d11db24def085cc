#pragma once
// One running copy per user. The first copy holds a lock file named after "zlv_manager_mutex"
// for as long as it runs and listens on a local socket beside it; a later copy finds the lock
// taken, asks the first copy to bring its window forward (and to open the project file it was
// given, if any) and ends without a window.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace zlv {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: a private per-user folder for the lock file and the socket.
    explicit TSingleInstance(const QString& folder, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this process is the first copy. Where no lock can be made at all (the folder
    // is missing, foreign or not private), the program runs unguarded rather than not at all.
    bool claim();

    // Asks the running copy to raise its window; false when none answered within timeout_ms.
    bool askFirstToRaise(int timeout_ms = 3000);

    enum class THandOver {
        Accepted,   // the running copy will open the file
        Refused,    // it said no (its window has closed), or the path cannot be sent
        NoAnswer,   // no copy could be reached: the request was not delivered
        Unconfirmed // delivered, but no answer came in time: it may still be opened
    };
    // Asks the running copy to raise its window and open the project file at absolute_path.
    // A copy that is reached may be busy for a while, so its answer is awaited longer.
    THandOver askFirstToOpen(const QString& absolute_path, int connect_timeout_ms = 3000,
                             int answer_timeout_ms = 10000);

    // Takes the running copy's side of an open request: true when the file will be opened.
    // Without one, open requests are refused (the asking copy then says so).
    void setOpenHandler(std::function<bool(const QString&)> handler) {
        open_handler_ = std::move(handler);
    }

    // $XDG_RUNTIME_DIR, or a private folder of this user under the system's temporary folder.
    static QString DefaultFolder();

    QString lockPath() const;
    QString socketPath() const;

signals:
    void raiseRequested();

private:
    void onNewConnection();
    bool preparePrivateFolder() const;
    // Sends one request and gives the reply line; empty when none came in time. delivered: the
    // whole request reached the running copy's socket.
    QByteArray ask(const QByteArray& request, int connect_timeout_ms, int answer_timeout_ms,
                   bool* delivered = nullptr);

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    std::function<bool(const QString&)> open_handler_;
};

} // namespace zlv
