/*
 * Drives the update from a 500 ms timer. Each tick probes the programmer and shows "not connected"
 * with the button disabled, or the firmware version, or the loader version when the top byte
 * carries the loader mark. Button1Click switches the programmer into its loader and sets up_f. The
 * first later tick that sees the loader while up_f is set runs FlashImage and then closes the
 * window. FlashImage reads the image for the programmer's kind, checks every record with
 * CheckImageRecords, then sends the records one by one. ShowMessage and SetImageFile let tests
 * replace the message box and the image files.
 */
#include "updater/mainUnit.h"

#include "updater/FirmwareImage.h"
#include "updater/SMPUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zlv {

namespace {

// Compared with the top byte of ReadFullVersion's value to tell the loader from the firmware.
constexpr uint32_t kLoaderMark = 0xAB;

QString versionCaption(int a, int b, int c, int d) {
    return QStringLiteral(u"v %1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

// Byte n counted from the least significant: for v = 0xAB030201, byteOf(v, 0) is 1 and byteOf(v,
// 3) is 0xAB.
int byteOf(uint32_t v, int n) {
    return int((v >> (8 * n)) & 0xFF);
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral(u"Form1"));
    setWindowTitle(QStringLiteral(u"Обновление ПО"));

    Label1 = new QLabel(QStringLiteral(u"USB программатор СМП"), this);
    Label1->setObjectName(QStringLiteral(u"Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label2 = new QLabel(QStringLiteral(u"не подключен"), this);
    Label2->setObjectName(QStringLiteral(u"Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Button1 = new QPushButton(QStringLiteral(u"Обновить"), this);
    Button1->setObjectName(QStringLiteral(u"Button1"));
    Button1->setEnabled(false);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral(u"ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral(u"Ход обновления"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    layout->addWidget(ProgressBar1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(260);

    ShowMessage = [this](const QString& caption, const QString& text) {
        QMessageBox::warning(this, caption, text);
    };

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral(u"Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    FormCreate();
    Timer1->start();
}

void TForm1::FormCreate() {
    up_f = false;
    // The title shows the updater's own version; a tick that finds an old programmer replaces it.
    setWindowTitle(versionCaption(2, 11, 0, 0));
}

void TForm1::Timer1Timer() {
    if (!ProbeProgrammer()) {
        Label2->setText(QStringLiteral(u"не подключен"));
        Button1->setEnabled(false);
        return;
    }
    const uint32_t v = ReadFullVersion();
    Button1->setEnabled(true);
    bool in_loader = false;
    // Loader case: the lower three bytes, highest first; 0xAB010203 shows as "v 1.2.3".
    if ((v >> 24) == kLoaderMark) {
        Label2->setText(QStringLiteral(u"загрузчик v %1.%2.%3")
                            .arg(byteOf(v, 2))
                            .arg(byteOf(v, 1))
                            .arg(byteOf(v, 0)));
        in_loader = true;
    } else {
        Label2->setText(QStringLiteral(u"v %1.%2.%3.%4")
                            .arg(byteOf(v, 3))
                            .arg(byteOf(v, 2))
                            .arg(byteOf(v, 1))
                            .arg(byteOf(v, 0)));
    }
    if (OldProgrammer) setWindowTitle(versionCaption(2, 3, 0, 0));

    // up_f alone only waits: the flash starts on the tick that also sees the loader, so the
    // programmer has restarted first.
    if (in_loader && up_f) {
        // No tick may run while the image goes out, not even under a message box.
        Timer1->stop();
        Button1->setEnabled(false);
        repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QString failure = FlashImage(OldProgrammer);
        QApplication::restoreOverrideCursor();
        up_f = false;
        if (!failure.isEmpty()) ShowMessage(QStringLiteral(u"Ошибка"), failure);
        // The window closes after every update attempt, failed or not; closeEvent then stops the
        // timer.
        close();
    }
}

void TForm1::Button1Click() {
    EnterBootLoader();
    // Blocks the window's thread for the second; timer ticks wait until it returns.
    QThread::msleep(1000); // the programmer restarts into its loader
    up_f = true;
}

QString TForm1::FlashImage(bool old) {
    // The image is chosen by the programmer's kind. A file that cannot be opened yields an empty
    // image, which the record check below refuses.
    QFile stream(old ? old_image_ : image_);
    const QByteArray image = stream.open(QIODevice::ReadOnly) ? stream.readAll() : QByteArray();
    stream.close();
    ProgressBar1->setValue(0);
    // A range of 0..0 would turn the bar into a busy indicator while an empty image is refused.
    ProgressBar1->setMaximum(std::max(1, int(image.size())));

    QString failure;
    // The whole image is walked before anything goes out: a programmer left with part of a
    // firmware is lost to the operator.
    if (CheckImageRecords(image).fault != TImageFault::None) {
        failure = QStringLiteral(u"Образ ПО программатора повреждён. Обновление не выполнено.");
    } else if (StartImageTransfer()) {
        const auto* data = reinterpret_cast<const uint8_t*>(image.constData());
        qsizetype pos = 0;
        while (pos < image.size()) {
            // Each record starts with its length as two big-endian bytes, and the block sent
            // includes them: bytes 00 10 give 16 + 2 = 18.
            const uint32_t len = (uint32_t(data[pos]) << 8 | data[pos + 1]) + 2;
            if (!WriteImageBlock(data + pos, len)) {
                // The loader must not keep what it has: a partial firmware would be committed.
                AbortImageTransfer();
                failure = QStringLiteral(u"Программатор не принял образ ПО. Обновление не "
                                         u"выполнено. Запустите программу обновления заново.");
                break;
            }
            pos += len;
            // The bar counts image bytes sent against the image size set above.
            ProgressBar1->setValue(int(pos));
            repaint();
        }
        // Only a complete transfer is closed here; the abort path has already closed the
        // programmer.
        if (failure.isEmpty()) CloseProgrammer();
    }
    ProgressBar1->setValue(0);
    return failure;
}

void TForm1::closeEvent(QCloseEvent* event) {
    Timer1->stop(); // a closed window polls no more
    QWidget::closeEvent(event);
}

} // namespace zlv
