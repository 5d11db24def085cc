// The main window's unit for the program editor.

#include "app/MainForm.h"

namespace zlv {

void TZLV_main_form::SetupEditorUnit() {}

} // namespace zlv
