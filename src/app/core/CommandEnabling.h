#pragma once
// Which commands of the main window the status tick enables: one function from the window's
// state to the commands it switches on or off. Commands it leaves out keep their state.

#include <map>
#include <optional>

namespace zlv {

// The commands the status tick decides about. The first group is the main command list
// (project, catalog and module commands; not the cancel command, which belongs to the progress
// window while an operation runs), the second the editor's.
enum class TCommand {
    ProjectNew,
    ProjectOpen,
    ProjectSave,
    AddNewFile,
    AddFile,
    RemFile,
    FileProp,
    SaveCatAsTxt,
    CheckAllFiles,
    Options,
    FileUp,
    FileDown,
    DeviceBurn,
    DeviceReread,
    DeviceClearCat,
    DeviceClearFull,
    DeviceTestQuick,
    DeviceTestFull,
    DeviceReadImage,
    DeviceBurnImage,
    DeviceNetwork,
    // The editor's commands.
    EditorOpenFile,
    EditorSaveFile,
    EditorOk,
    EditorCancel,
    CheckFile,
    EditorSearch,
    EditorReplace,
    EditorRun,
    EditorZoomIn,
    EditorZoomOut,
};

bool IsMainListCommand(TCommand c);

// What the tick knows when it decides.
struct TEnablingInput {
    bool has_device = false;        // a device object exists
    bool conn = false;              // the device state was read and says connected
    bool prog = false;              // conn and the device is the programmer (version > 0)
    int catalog_count = 0;          // entries of the catalog
    bool need_proc = false;         // the project converts texts
    bool entry_need_p_proc = false; // the current entry is converted
    bool entry_txt_valid = false;   // the current entry's text is valid
    bool text_changed = false;      // the editor holds unconfirmed changes
    int selection_top = 1;          // grid rows of the selection (row 1 = first entry)
    int selection_bottom = 1;
};

struct TEnabling {
    std::map<TCommand, bool> commands;    // decided commands; others keep their state
    std::optional<bool> selector_enabled; // the frame-operation selector
    std::optional<bool> editor_read_only; // the editor text
};

TEnabling CommandEnabling(const TEnablingInput& in);

} // namespace zlv
