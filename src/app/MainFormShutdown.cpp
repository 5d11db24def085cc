// Closing when the program is told to end: nobody is there to answer a question, and nothing the
// operator did may be lost.

#include "app/MainForm.h"
#include "app/ProgressForm.h"
#include "app/core/RecoveryFile.h"
#include "platform/DebugLog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace zlv {

void TZLV_main_form::CloseWithoutQuestions() {
    if (closed_) return;
    Timer1->stop();
    if (project_changed) {
        TProjectHeader header;
        header.DeviceType = DeviceType;
        header.need_proc = need_proc;
        header.processor_type = processor_type;
        header.hex = CheckBox2->isChecked();
        const ProjectFileOutcome saved =
            SaveRecoveryProject(MemDevice.catalog(), header, project_name, recovery_folder_);
        if (!saved.ok)
            qWarning("Zelvane: the unsaved project could not be kept: %s",
                     qUtf8Printable(saved.message));
    }
    // Destroying the device ends a running operation and its worker and closes the link.
    ReleaseDeviceUnit();
    MemDevice.reset();
    ImageStream.reset();
    SaveSettings(settings_path_);
    NetDevices.clear();
    close_log();
    closed_ = true;
    ProgressForm->hide();
    close();
}

} // namespace zlv
