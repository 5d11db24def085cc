#pragma once
// One running copy per user. The first copy holds a lock file named after "zlv_manager_mutex"
// for as long as it runs and listens on a local socket beside it; a later copy finds the lock
// taken, asks the first copy to bring its window forward and ends without a window or message.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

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

    // $XDG_RUNTIME_DIR, or a private folder of this user under the system's temporary folder.
    static QString DefaultFolder();

    QString lockPath() const;
    QString socketPath() const;

signals:
    void raiseRequested();

private:
    void onNewConnection();
    bool preparePrivateFolder() const;

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

} // namespace zlv
