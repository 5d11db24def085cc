// The main window's unit for device selection and status, and the module commands.

#include "app/MainForm.h"

namespace zlv {

void TZLV_main_form::SetupDeviceUnit() {}

} // namespace zlv
