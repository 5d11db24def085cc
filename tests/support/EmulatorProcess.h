#pragma once
// Runs zelvane-emulator (its path comes from the build in ZLV_EMULATOR) for one test: as a
// networked controller on a loopback address, or with any arguments (the programmer face), and
// stops it the way an operator does (SIGTERM: module images are saved) or at once.

#include "support/ChildProcess.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace zlv::test {

class EmulatorProcess {
public:
    EmulatorProcess() = default;
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;
    ~EmulatorProcess() { stop(); }

    // Starts the emulator with exactly these arguments and returns its first line ("usb
    // listening PATH" or "lan listening ADDR:PORT"); empty when it did not come up.
    QString launch(const QStringList& args) {
        stop();
        if (!p_.start(qEnvironmentVariable("ZLV_EMULATOR"), args)) return {};
        const QString line = p_.readLine(5000);
        if (line.isEmpty()) {
            p_.kill();
            error_ = QString::fromUtf8(p_.allErrors());
        }
        return line;
    }

    // Starts a networked controller on addr (port 0: a free one) with the extra arguments; true
    // once it says where it listens.
    bool start(const QStringList& args, const QString& addr = QStringLiteral("127.0.0.1"),
               int port = 0) {
        address_ = addr;
        const QString line = launch(
            QStringList{QStringLiteral("--lan"), QStringLiteral("%1:%2").arg(addr).arg(port)} +
            args);
        if (!line.startsWith(QStringLiteral("lan listening "))) return false;
        port_ = static_cast<uint16_t>(line.section(u':', -1).toUInt());
        return port_ != 0;
    }

    // SIGTERM, then wait: the emulator saves its images before it exits. True when it ended
    // cleanly (or was not running).
    bool stop() { return p_.pid() <= 0 || p_.terminate(10000); }
    // Ends it at once, as pulling the cable does.
    void kill() { p_.kill(); }
    bool running() { return p_.running(); }

    std::string address() const { return address_.toStdString(); }
    QString addressPort() const { return QStringLiteral("%1:%2").arg(address_).arg(port_); }
    uint16_t port() const { return port_; }
    QString error() const { return error_; }

private:
    ChildProcess p_;
    QString address_;
    uint16_t port_ = 0;
    QString error_;
};

} // namespace zlv::test
