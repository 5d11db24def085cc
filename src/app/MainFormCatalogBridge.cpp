// TEMPORARY, to be deleted when the catalog unit's own definitions are merged: empty bodies of
// three catalog-unit functions the device unit calls, only so that this branch compiles.

#include "app/MainForm.h"

namespace zlv {

void TZLV_main_form::FillCatalogGrid() {}

void TZLV_main_form::CurCatalogEntryChanged() {}

bool TZLV_main_form::RunWritePostprocess(int) {
    return false;
}

} // namespace zlv
