// The main window's unit for the catalog grid, the conversion pipeline and the project commands.

#include "app/MainForm.h"

namespace zlv {

void TZLV_main_form::SetupCatalogUnit() {}

} // namespace zlv
