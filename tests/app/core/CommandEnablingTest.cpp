// The status tick's enabling table, case by case as a table of window states.

#include "app/core/CommandEnabling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zlv {
namespace {

using C = TCommand;

// One expectation for one command: true or false means the result must decide it that way, nullopt
// means the result map must not hold the command at all, so the window keeps its current state.
struct Expect {
    C command;
    std::optional<bool> on; // nullopt: left as it was
};

// selector and read_only are compared as they are with selector_enabled and editor_read_only, so
// nullopt there means the result must leave that control undecided too.
struct Case {
    std::string name;
    TEnablingInput in;
    std::vector<Expect> expect;
    std::optional<bool> selector;
    std::optional<bool> read_only;
};

// A device object present, with the connection flag, the programmer flag (false for the network
// module cases) and the number of catalog entries; the entry fields keep the defaults of
// TEnablingInput.
TEnablingInput device(bool conn, bool prog, int count) {
    TEnablingInput in;
    in.has_device = true;
    in.conn = conn;
    in.prog = prog;
    in.catalog_count = count;
    return in;
}

// Adds the selected entry's state; top and bottom are the selected rows counted from 1 to the
// catalog count, so a top of 1 blocks moving up and a bottom equal to the count blocks moving
// down.
TEnablingInput withEntry(TEnablingInput in, bool need_proc, bool need_p_proc, bool txt_valid,
                         bool text_changed, int top = 1, int bottom = 1) {
    in.need_proc = need_proc;
    in.entry_need_p_proc = need_p_proc;
    in.entry_txt_valid = txt_valid;
    in.text_changed = text_changed;
    in.selection_top = top;
    in.selection_bottom = bottom;
    return in;
}

// The module commands that need a connection; the cases switch all six together.
const std::vector<C> kDeviceCommands = {C::DeviceReread,    C::DeviceBurn,      C::DeviceClearCat,
                                        C::DeviceTestQuick, C::DeviceReadImage, C::DeviceBurnImage};

// Each case lists only the commands it is about and leaves the rest unchecked; the two loop tests
// at the end cover the whole range for two states.
std::vector<Case> cases() {
    std::vector<Case> t;
    // No device object: only the settings and the network search remain.
    t.push_back({"no device",
                 TEnablingInput{},
                 {{C::Options, true},
                  {C::DeviceNetwork, true},
                  {C::ProjectOpen, false},
                  {C::SaveCatAsTxt, false},
                  {C::DeviceReread, false},
                  {C::EditorSearch, false},
                  {C::EditorOk, false},
                  {C::EditorRun, false}},
                 std::nullopt,
                 std::nullopt});
    // Empty catalog, programmer connected: adding only; all module commands incl. the full ones.
    {
        // With no entries nothing is selected, so every command on a row is off while both ways of
        // adding stay on; ProjectOpen, Options and SaveCatAsTxt must be left untouched in this
        // state.
        std::vector<Expect> e = {{C::AddFile, true},
                                 {C::AddNewFile, true},
                                 {C::CheckAllFiles, false},
                                 {C::RemFile, false},
                                 {C::FileProp, false},
                                 {C::FileUp, false},
                                 {C::FileDown, false},
                                 {C::DeviceClearFull, true},
                                 {C::DeviceTestFull, true},
                                 {C::EditorSearch, false},
                                 {C::EditorOpenFile, false},
                                 {C::CheckFile, false},
                                 {C::ProjectOpen, std::nullopt},
                                 {C::Options, std::nullopt},
                                 {C::SaveCatAsTxt, std::nullopt}};
        for (C c : kDeviceCommands)
            e.push_back({c, true});
        // The programmer flag is what enables the full erase and full test; with no entry the
        // selector is off and the editor read-only.
        t.push_back({"empty catalog, programmer", device(true, true, 0), e, false, true});
    }
    // A network module: no full erase or test.
    t.push_back({"empty catalog, network module",
                 device(true, false, 0),
                 {{C::DeviceBurn, true},
                  {C::DeviceClearCat, true},
                  {C::DeviceClearFull, false},
                  {C::DeviceTestFull, false}},
                 false,
                 true});
    // Not connected: every module command off.
    {
        std::vector<Expect> e = {{C::DeviceClearFull, false}, {C::DeviceTestFull, false}};
        for (C c : kDeviceCommands)
            e.push_back({c, false});
        // conn false switches every module command off whatever the other flags say.
        t.push_back({"device not connected", device(false, false, 0), e, false, true});
    }
    // Entries, a converted entry with valid text, first of three rows selected.
    t.push_back({"entries, converted entry selected at the top",
                 withEntry(device(true, true, 3), true, true, true, false, 1, 1),
                 {{C::EditorRun, true},
                  {C::CheckFile, true},
                  {C::EditorSearch, true},
                  {C::EditorReplace, true},
                  {C::EditorZoomIn, true},
                  {C::EditorZoomOut, true},
                  {C::EditorOpenFile, true},
                  {C::EditorSaveFile, true},
                  {C::EditorOk, false},
                  {C::EditorCancel, false},
                  {C::ProjectNew, true},
                  {C::ProjectOpen, true},
                  {C::ProjectSave, true},
                  {C::CheckAllFiles, true},
                  {C::RemFile, true},
                  {C::AddFile, true},
                  {C::AddNewFile, true},
                  {C::FileProp, true},
                  {C::Options, true},
                  {C::FileUp, false},
                  {C::FileDown, true},
                  {C::DeviceBurn, true},
                  {C::DeviceTestFull, true},
                  {C::SaveCatAsTxt, std::nullopt},
                  {C::DeviceNetwork, std::nullopt}},
                 true,
                 std::nullopt});
    // Row 2 of 3 is neither first nor last, so both moves are on.
    t.push_back({"selection in the middle moves both ways",
                 withEntry(device(true, true, 3), true, true, true, false, 2, 2),
                 {{C::FileUp, true}, {C::FileDown, true}},
                 true,
                 std::nullopt});
    // Rows 2 to 3 of 3: up is possible because the top is past row 1, down is not because the
    // bottom is the last row.
    t.push_back({"selection down to the last row",
                 withEntry(device(true, true, 3), true, true, true, false, 2, 3),
                 {{C::FileUp, true}, {C::FileDown, false}},
                 true,
                 std::nullopt});
    // Invalid text still allows the frame operation (EditorRun) but not the check, which needs
    // valid text.
    t.push_back({"converted entry with invalid text: no check",
                 withEntry(device(true, true, 1), true, true, false, false),
                 {{C::EditorRun, true}, {C::CheckFile, false}},
                 true,
                 std::nullopt});
    // With the entry's need_p_proc off the frame operation and the check go off, and the selector
    // with them.
    t.push_back({"entry kept as binary: no frame operation, no check",
                 withEntry(device(true, true, 1), true, false, true, false),
                 {{C::EditorRun, false}, {C::CheckFile, false}},
                 false,
                 std::nullopt});
    // The same result when only the project's need_proc is off, so both flags are needed.
    t.push_back({"project without processing: no frame operation, no check",
                 withEntry(device(true, true, 1), false, true, true, false),
                 {{C::EditorRun, false}, {C::CheckFile, false}},
                 false,
                 std::nullopt});
    // Unconfirmed edit: the main list off except settings and network search.
    {
        // With text_changed the editor offers Ok and Cancel and the check stays on although the
        // text is invalid; the main list goes off except Options and DeviceNetwork, the module
        // commands with it.
        std::vector<Expect> e = {
            {C::EditorOk, true},      {C::EditorCancel, true},     {C::CheckFile, true},
            {C::EditorRun, true},     {C::EditorSearch, true},     {C::Options, true},
            {C::DeviceNetwork, true}, {C::ProjectSave, false},     {C::ProjectOpen, false},
            {C::AddFile, false},      {C::FileUp, false},          {C::FileDown, false},
            {C::SaveCatAsTxt, false}, {C::DeviceClearFull, false}, {C::DeviceTestFull, false}};
        for (C c : kDeviceCommands)
            e.push_back({c, false});
        t.push_back({"unconfirmed edit, invalid text",
                     withEntry(device(true, true, 3), true, true, false, true, 2, 2), e, true,
                     std::nullopt});
    }
    return t;
}

// Runs every table case; the two SCOPED_TRACEs name the case and the command's number in any
// failure.
TEST(CommandEnabling, Table) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const TEnabling e = CommandEnabling(c.in);
        for (const Expect& x : c.expect) {
            SCOPED_TRACE(static_cast<int>(x.command));
            const auto it = e.commands.find(x.command);
            // nullopt: the command must not appear in the map at all.
            if (!x.on) {
                EXPECT_EQ(it, e.commands.end()) << "decided, should be left as it was";
            } else {
                ASSERT_NE(it, e.commands.end()) << "left undecided";
                EXPECT_EQ(it->second, *x.on);
            }
        }
        EXPECT_EQ(e.selector_enabled, c.selector);
        EXPECT_EQ(e.editor_read_only, c.read_only);
    }
}

// The loop covers each value from 0 to EditorZoomOut, so it relies on the commands being numbered
// from 0 without gaps up to that one; without a device each must be decided and only Options and
// DeviceNetwork on.
TEST(CommandEnabling, WithoutDeviceEveryListedCommandIsDecidedAndOnlyTwoStayOn) {
    const TEnabling e = CommandEnabling(TEnablingInput{});
    for (int i = 0; i <= static_cast<int>(C::EditorZoomOut); ++i) {
        const auto c = static_cast<C>(i);
        ASSERT_TRUE(e.commands.count(c)) << i;
        EXPECT_EQ(e.commands.at(c), c == C::Options || c == C::DeviceNetwork) << i;
    }
}

// The same check for the unconfirmed-edit state, limited by IsMainListCommand; EditorOk, on in
// this state, must fall outside that filter for the test to pass.
TEST(CommandEnabling, UnconfirmedEditSwitchesOffTheWholeMainList) {
    const TEnabling e = CommandEnabling(withEntry(device(true, true, 2), true, true, true, true));
    for (int i = 0; i <= static_cast<int>(C::EditorZoomOut); ++i) {
        const auto c = static_cast<C>(i);
        if (!IsMainListCommand(c)) continue;
        ASSERT_TRUE(e.commands.count(c)) << i;
        EXPECT_EQ(e.commands.at(c), c == C::Options || c == C::DeviceNetwork) << i;
    }
}

} // namespace
} // namespace zlv
