#pragma once
// Starts zelvane-emulator (its path comes from the build in ZLV_EMULATOR) on a loopback address
// and a free port, and stops it with SIGTERM so that it saves its module images.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <string>

namespace zlv::test {

class EmulatorProcess {
public:
    EmulatorProcess() = default;
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;
    ~EmulatorProcess() { stop(); }

    // Starts the emulator on addr (port 0 unless given) with the extra arguments; true once it
    // says where it listens.
    bool start(const QStringList& args, const QString& addr = QStringLiteral("127.0.0.1"),
               int port = 0) {
        stop();
        address_ = addr;
        p_.setProgram(qEnvironmentVariable("ZLV_EMULATOR"));
        p_.setArguments(
            QStringList{QStringLiteral("--lan"), QStringLiteral("%1:%2").arg(addr).arg(port)} +
            args);
        p_.setProcessChannelMode(QProcess::SeparateChannels);
        p_.start();
        if (!p_.waitForStarted(5000)) return false;
        static const QRegularExpression re(QStringLiteral("^lan listening ([0-9.]+):([0-9]+)"));
        QByteArray seen;
        while (p_.waitForReadyRead(5000)) {
            seen += p_.readAllStandardOutput();
            const auto m = re.match(QString::fromUtf8(seen));
            if (m.hasMatch()) {
                port_ = static_cast<uint16_t>(m.captured(2).toUInt());
                return true;
            }
        }
        error_ = QString::fromUtf8(p_.readAllStandardError());
        return false;
    }

    // SIGTERM, then wait: the emulator saves its images before it exits.
    bool stop() {
        if (p_.state() == QProcess::NotRunning) return true;
        ::kill(static_cast<pid_t>(p_.processId()), SIGTERM);
        if (p_.waitForFinished(10000)) return p_.exitCode() == 0;
        p_.kill();
        p_.waitForFinished(2000);
        return false;
    }

    std::string address() const { return address_.toStdString(); }
    QString addressPort() const { return QStringLiteral("%1:%2").arg(address_).arg(port_); }
    uint16_t port() const { return port_; }
    QString error() const { return error_; }

private:
    QProcess p_;
    QString address_;
    uint16_t port_ = 0;
    QString error_;
};

} // namespace zlv::test
