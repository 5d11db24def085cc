/*
 * Maps TEnablingInput to TEnabling through four cases in order: no device, empty catalog,
 * unconfirmed editor changes, and normal work. setEach depends on the enum order, where every
 * main-list command comes before EditorOpenFile and EditorZoomOut is last. Within a case, a later
 * set overrides an earlier one.
 */
#include "app/core/CommandEnabling.h"

#include <initializer_list>

namespace zlv {
namespace {

// These bounds hold only while the enum keeps its current order.
constexpr TCommand kFirstEditorCommand = TCommand::EditorOpenFile;
constexpr TCommand kLastCommand = TCommand::EditorZoomOut;

void set(TEnabling& e, std::initializer_list<TCommand> list, bool on) {
    for (TCommand c : list)
        e.commands[c] = on;
}

void setEach(TEnabling& e, bool main_list, bool on) {
    // Walks every command once and touches only those in the chosen group.
    for (int i = 0; i <= static_cast<int>(kLastCommand); ++i) {
        const auto c = static_cast<TCommand>(i);
        if (IsMainListCommand(c) == main_list) e.commands[c] = on;
    }
}

void deviceCommands(TEnabling& e, const TEnablingInput& in) {
    set(e,
        {TCommand::DeviceReread, TCommand::DeviceBurn, TCommand::DeviceClearCat,
         TCommand::DeviceTestQuick, TCommand::DeviceReadImage, TCommand::DeviceBurnImage},
        in.conn);
    // Full erase and full test are offered for the programmer only.
    set(e, {TCommand::DeviceClearFull, TCommand::DeviceTestFull}, in.prog);
}

} // namespace

bool IsMainListCommand(TCommand c) {
    return static_cast<int>(c) < static_cast<int>(kFirstEditorCommand);
}

TEnabling CommandEnabling(const TEnablingInput& in) {
    TEnabling e;
    // The selector and read-only state stay unset, so the window keeps whatever it had.
    if (!in.has_device) {
        setEach(e, true, false);
        setEach(e, false, false);
        set(e, {TCommand::Options, TCommand::DeviceNetwork}, true);
        return e;
    }
    // Main-list commands not named here, such as ProjectNew or SaveCatAsTxt, are left out of the
    // map and keep their state.
    if (in.catalog_count == 0) {
        setEach(e, false, false);
        set(e,
            {TCommand::CheckAllFiles, TCommand::RemFile, TCommand::FileProp, TCommand::FileUp,
             TCommand::FileDown},
            false);
        set(e, {TCommand::AddFile, TCommand::AddNewFile}, true);
        e.selector_enabled = false;
        e.editor_read_only = true;
        deviceCommands(e, in);
        return e;
    }

    // Frame commands need both the project's and the entry's conversion flag. A converting project
    // with a non-converted entry disables EditorRun and the selector.
    const bool frames = in.need_proc && in.entry_need_p_proc;
    set(e, {TCommand::EditorRun}, frames);
    e.selector_enabled = frames;
    set(e, {TCommand::CheckFile}, frames && (in.entry_txt_valid || in.text_changed));
    set(e,
        {TCommand::EditorSearch, TCommand::EditorReplace, TCommand::EditorZoomIn,
         TCommand::EditorZoomOut, TCommand::EditorOpenFile, TCommand::EditorSaveFile},
        true);

    // The editor commands set above stay on, because setEach here only turns off the main list.
    if (in.text_changed) {
        // The edit is confirmed or dropped before anything else is done with the project.
        setEach(e, true, false);
        set(e, {TCommand::Options, TCommand::DeviceNetwork}, true);
        set(e, {TCommand::EditorOk, TCommand::EditorCancel}, true);
        return e;
    }
    deviceCommands(e, in);
    set(e,
        {TCommand::Options, TCommand::ProjectNew, TCommand::ProjectOpen, TCommand::ProjectSave,
         TCommand::CheckAllFiles, TCommand::RemFile, TCommand::AddFile, TCommand::AddNewFile,
         TCommand::FileProp},
        true);
    set(e, {TCommand::EditorOk, TCommand::EditorCancel}, false);
    set(e, {TCommand::FileUp}, in.selection_top > 1);
    set(e, {TCommand::FileDown}, in.selection_bottom < in.catalog_count);
    return e;
}

} // namespace zlv
