#pragma once
// A private virtual X display (Xvfb) for tests that drive the real programs as an operator would:
// their windows are found by title and keys typed on them with xdotool. The display server dies
// with the test (parent-death signal), and every window on it with the server.

#include "support/ChildProcess.h"

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <map>

namespace zlv::test {

class PrivateDisplay {
public:
    static constexpr int kWaitMs = 30000; // a window appearing on a loaded machine

    PrivateDisplay()
        : xvfb_(QStandardPaths::findExecutable(QStringLiteral("Xvfb"))),
          xdotool_(QStandardPaths::findExecutable(QStringLiteral("xdotool"))) {}

    // Why the display cannot be had (a test skips then), or empty.
    QString missingTools() const {
#if defined(__SANITIZE_ADDRESS__)
        // The keyboard and display libraries a program loads on an X display read past their
        // own strings and keep memory to the end; the address sanitizer stops the program there.
        return QStringLiteral("the real programs on an X display: not in the address-sanitized "
                              "build (the X libraries trip it in their own code)");
#endif
        if (xvfb_.isEmpty() || xdotool_.isEmpty())
            return QStringLiteral("needs Xvfb and xdotool (scripts/deps.sh installs them)");
        return {};
    }

    // Starts the server on a free display number; false (with the server's errors) otherwise.
    bool start(QString& error) {
        if (!server_.start(xvfb_, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                   QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                   QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("1024x768x24")})) {
            error = QStringLiteral("Xvfb did not start");
            return false;
        }
        number_ = server_.readLine(kWaitMs);
        if (number_.isEmpty()) error = QString::fromUtf8(server_.allErrors());
        return !number_.isEmpty();
    }

    // The environment of a program shown on this display, with the user's folders of its own
    // under home (settings, data, cache, runtime) so nothing of the developer's reaches it.
    std::map<QByteArray, QByteArray> environment(const QString& home,
                                                 const QString& runtime) const {
        return {
            {"DISPLAY", ':' + number_.toUtf8()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"LC_ALL", "C.UTF-8"},
            {"HOME", home.toUtf8()},
            {"XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8()},
            {"XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8()},
            {"XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toUtf8()},
            {"XDG_RUNTIME_DIR", runtime.toUtf8()},
        };
    }

    // Runs xdotool on this display (DISPLAY must be set to it); its output, or empty when it
    // failed or took longer than ms.
    QString xdo(const QStringList& args, int ms = kWaitMs) const {
        ChildProcess p;
        if (!p.start(xdotool_, args)) return {};
        if (!p.waitFor(ms)) {
            p.kill();
            return {};
        }
        return p.exitStatus() == 0 ? QString::fromUtf8(p.allOutput()).trimmed() : QString();
    }

    // The id of the first visible window whose title matches the pattern; empty when none
    // appeared in time.
    QString waitWindow(const QString& title_pattern) const {
        return xdo({QStringLiteral("search"), QStringLiteral("--sync"),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title_pattern})
            .section(u'\n', 0, 0);
    }

    // Focuses the window and types the keys (xdotool key names).
    bool pressKeys(const QString& window, const QStringList& keys) const {
        ChildProcess p;
        return p.start(xdotool_,
                       QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                                   QStringLiteral("key")} +
                           keys) &&
               p.waitFor(kWaitMs) && p.exitStatus() == 0;
    }

private:
    QString xvfb_, xdotool_;
    ChildProcess server_;
    QString number_;
};

} // namespace zlv::test
