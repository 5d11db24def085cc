// The firmware updater: one small window that renews the USB programmer's firmware.

#include "updater/mainUnit.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(
        QStringLiteral(u"USB программатор СМП. Обновление ПО."));
    zlv::TForm1 form;
    form.adjustSize();
    if (const QScreen* screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    return app.exec();
}
