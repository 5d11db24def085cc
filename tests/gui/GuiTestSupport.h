#pragma once
// A real main window on temporary files with scripted dialogs, for GUI tests.

#include "ScriptedDialogs.h"
#include "app/MainForm.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zlv::test {

class MainWindowTest : public ::testing::Test {
protected:
    QString iniPath() const { return dir.filePath(QStringLiteral(u"Zelvane.ini")); }
    QString logPath() const { return dir.filePath(QStringLiteral(u"Zelvane.log")); }

    // Creates and shows the window as the program does; script then holds its dialogs.
    std::unique_ptr<TZLV_main_form> openWindow() {
        auto dialogs = std::make_unique<TScriptedDialogs>();
        script = dialogs.get();
        auto w = std::make_unique<TZLV_main_form>(
            TZLV_main_form::TEnvironment{iniPath(), logPath(), std::move(dialogs)});
        w->show();
        return w;
    }

    void writeIni(const QByteArray& text) {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QString readIni() const {
        QFile f(iniPath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll());
    }

    QTemporaryDir dir;
    TScriptedDialogs* script = nullptr;
};

} // namespace zlv::test
