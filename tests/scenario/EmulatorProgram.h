#pragma once
// Runs zelvane-emulator (its path comes from the build) for one test and stops it afterwards.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace zlv::test {

class EmulatorProgram {
public:
    ~EmulatorProgram() { stop(); }

    // Starts the emulator and waits for its first line ("usb listening PATH" or "lan listening
    // ADDR:PORT"), which it returns; empty when the emulator did not come up.
    QString start(const QStringList& args) {
        stop();
        p_ = std::make_unique<QProcess>();
        p_->setProcessChannelMode(QProcess::SeparateChannels);
        p_->start(qEnvironmentVariable("ZLV_EMULATOR"), args);
        if (!p_->waitForStarted(5000)) return {};
        while (!p_->canReadLine()) {
            if (!p_->waitForReadyRead(5000)) return {};
        }
        return QString::fromUtf8(p_->readLine()).trimmed();
    }
    // Ends it the way an operator does (SIGTERM: module images are saved).
    void stop() {
        if (!p_) return;
        p_->terminate();
        if (!p_->waitForFinished(5000)) {
            p_->kill();
            p_->waitForFinished(5000);
        }
        p_.reset();
    }
    // Ends it at once, as pulling the cable does.
    void kill() {
        if (!p_) return;
        p_->kill();
        p_->waitForFinished(5000);
        p_.reset();
    }
    bool running() const { return p_ && p_->state() == QProcess::Running; }

private:
    std::unique_ptr<QProcess> p_;
};

} // namespace zlv::test
