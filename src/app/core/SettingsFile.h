#pragma once
// The settings file: an INI text file named like the program file with ".ini", holding the
// window's geometry, the processing options and the list of known network devices. Keys keep
// their spaces and their order; keys this program no longer writes (a longer device list of an
// earlier run) stay in the file untouched.

#include "app/core/define.h"

#include <QString>

#include <vector>

namespace zlv {

// Every value the file keeps, with the defaults a missing file or key gives.
struct TSettingsValues {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 800;
    int32_t Height = 600;
    int32_t CurDeviceNum = 0;
    bool need_proc = true;
    int32_t processor_type = 0;
    int32_t Action = 0; // item of the editor's frame-operation selector
    int32_t TimeoutFactor = 3;
    bool merge_wrd_cmd = false;
    bool fix_prog_num = true;
    bool del_space = true;
    bool del_empty_string = true;
    bool vz_200 = false;
    std::vector<TNetDevice> NetDevices;
};

constexpr int32_t kMinTimeoutFactor = 1;
constexpr int32_t kMaxTimeoutFactor = 5;
// The device selector tags network devices 1 .. 1000, so no more than that can be chosen.
constexpr int32_t kMaxNetDevices = 1000;

// Reads path into values. Never fails: a missing or unreadable file, a missing key or a value
// that is not a decimal number leaves the default. True when the file was there and read.
bool ReadSettingsFile(const QString& path, TSettingsValues& values);

// Writes every key in its order over what the file already holds (other keys are kept), as
// UTF-8. The old file stays intact unless the new one was written whole. False on failure.
bool WriteSettingsFile(const QString& path, const TSettingsValues& values);

// The file next to the program ("<program name>.ini" in its folder) when that folder (or an
// existing file there) is writable; otherwise the same name in the user's configuration folder
// ($XDG_CONFIG_HOME/zelvane, or ~/.config/zelvane), so an installed program keeps its settings.
QString SettingsFilePath(const QString& program_file);

// program_file's folder and name with its extension replaced by ext (".ini", ".log").
QString ProgramSiblingPath(const QString& program_file, const QString& ext);

// The user's configuration folder for this program (not created here).
QString UserConfigFolder();

} // namespace zlv
