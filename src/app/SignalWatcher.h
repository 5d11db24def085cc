#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the window's thread, so the program ends
// through its normal closing path (settings written, device closed, work kept) instead of dying.

#include <QObject>

class QSocketNotifier;

namespace zlv {

class TSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit TSignalWatcher(QObject* parent = nullptr);
    ~TSignalWatcher() override;

signals:
    // Once for each signal received; signo is the signal's number.
    void terminationRequested(int signo);

private:
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace zlv
