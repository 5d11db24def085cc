// Project files handed to the window from outside: the one named when the program started, and
// those a later start of the program passes to this running copy. Each is opened by the window's
// own opening steps, and only when the window is free: a project never changes under a module
// operation, an open dialog or a question already on screen.

#include "app/MainForm.h"
#include "app/ProgressForm.h"

#include <QApplication>
#include <QTimer>

namespace zlv {

namespace {
constexpr int kOpenRetryMs = 250; // as often as the status tick looks at the device
} // namespace

bool TZLV_main_form::RequestOpenProject(const QString& path) {
    if (closed_ || path.isEmpty()) return false;
    // The same file asked for twice in a row (a double double-click) is opened once.
    if (open_requests_.isEmpty() || open_requests_.constLast() != path) open_requests_.append(path);
    if (!open_retry_) {
        open_retry_ = new QTimer(this);
        open_retry_->setInterval(kOpenRetryMs);
        connect(open_retry_, &QTimer::timeout, this, &TZLV_main_form::OpenRequestedProjects);
    }
    // A window already on screen comes forward at once, even while it is busy.
    if (isVisible()) BringToFront();
    QTimer::singleShot(0, this, &TZLV_main_form::OpenRequestedProjects);
    return true;
}

bool TZLV_main_form::FreeForOpenRequest() const {
    // Before the first tick there is no catalog to open into, and the recovery offer is owed.
    if (!start_offers_done_ || closed_ || opening_requests_ || !catalog()) return false;
    // A transfer or module command runs (the window is disabled meanwhile, the progress window
    // is up during checks and conversions).
    if (OperationRunning() || !isEnabled() || ProgressForm->isVisible()) return false;
    // A question, file dialog or settings dialog waits for the operator, or a menu is open.
    return !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

void TZLV_main_form::OpenRequestedProjects() {
    if (open_requests_.isEmpty() || closed_) {
        if (open_retry_) open_retry_->stop();
        return;
    }
    if (!FreeForOpenRequest()) {
        open_retry_->start();
        return;
    }
    open_retry_->stop();
    // Opening replaces the catalog a status probe of a network controller may be reading.
    AwaitStatusProbe();
    opening_requests_ = true;
    // Requests that come while a question is on screen are taken in turn here.
    while (!open_requests_.isEmpty() && !closed_) {
        const QString path = open_requests_.takeFirst();
        if (ConfirmReplacingProject()) OpenProjectFile(path);
    }
    opening_requests_ = false;
}

} // namespace zlv
