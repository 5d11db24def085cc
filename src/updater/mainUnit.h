#pragma once
// The updater's window: shows the programmer's firmware or loader version every 500 ms and, on
// "Обновить", switches the programmer into its loader and sends it the firmware image.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zlv {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;
    QProgressBar* ProgressBar1;
    QTimer* Timer1;
    bool up_f = false;

    void FormCreate();
    void Timer1Timer();
    void Button1Click();
    // Sends the image for the programmer's kind. Returns what the operator must be told when the
    // update could not be done safely; empty otherwise.
    QString FlashImage(bool old);

    // Where the images come from; the program's own resources unless a test says otherwise.
    void SetImageFile(bool old, const QString& path) { (old ? old_image_ : image_) = path; }
    // How a message reaches the operator (a message box unless a test says otherwise).
    std::function<void(const QString& caption, const QString& text)> ShowMessage;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString image_ = QStringLiteral(u":/Update");
    QString old_image_ = QStringLiteral(u":/Update_OLD");
};

} // namespace zlv
