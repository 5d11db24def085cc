#pragma once
// Whether a module holds exactly a project: the project's catalog as a write would store it
// against the catalog read back from the module, program by program. Window-free; the command
// line prints the result, and the window can show it the same way.

#include "device/DeviceCatalog.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace zlv {

enum class TVerifyKind {
    Same,      // on the module exactly as the project has it
    Different, // on the module, but not as the project has it (see fields)
    Missing,   // in the project, not on the module
    Extra,     // on the module, not in the project
};

// What differs between a program of the project and the same program on the module.
enum TVerifyField : unsigned {
    vfBytes = 1u << 0,      // the binary form (first_difference says where)
    vfSize = 1u << 1,       // its length
    vfName = 1u << 2,       // the name the module keeps (its first 127 bytes)
    vfIndicator = 1u << 3,  // the text for the controller's indicator
    vfProcessing = 1u << 4, // the entry's processing flag
    vfDate = 1u << 5,       // the entry's date
    vfSlot = 1u << 6,       // the catalog slot (fixed-slot layout only)
    vfControlSum = 1u << 7, // the module's stored control sum does not match its bytes
};

struct TProgramVerdict {
    TVerifyKind kind = TVerifyKind::Same;
    uint16_t prog_num = 0;
    QString name;                  // the project's name; the module's for an extra program
    unsigned fields = 0;           // TVerifyField bits, for Different
    int64_t first_difference = -1; // offset from 0 of the first differing byte, -1 when none
    uint32_t project_size = 0;
    uint32_t module_size = 0;
};

// The entries of a catalog in its order, each with its own copy of the binary form, so that a
// later read into the same catalog cannot change them.
std::vector<TDevCatalogEntry> CatalogEntries(const TDeviceCatalog& catalog);

// Compares programs by program number: each project entry takes the first module entry with its
// number not taken yet; module entries left over are extra. Results follow the project's order,
// then the extra programs in the module's order. The catalog slot counts only in the fixed-slot
// layout (the compact layout renumbers slots when it writes). The date counts only when the
// project's entry has one (a module without one reports the time of reading). A module entry
// marked with a control-sum error counts as different even when its bytes match.
std::vector<TProgramVerdict> VerifyProject(const std::vector<TDevCatalogEntry>& project,
                                           const std::vector<TDevCatalogEntry>& module,
                                           bool fixed_slot);

// True when every program is Same (an empty project and an empty module included).
bool ModuleHoldsProject(const std::vector<TProgramVerdict>& verdicts);

// One line per program for the operator, e.g. "Программа 12 «VAL»: отличается с байта 37".
QString VerdictLine(const TProgramVerdict& verdict);
// The closing line: "Модуль совпадает с проектом (программ: 3)." or the counts of each kind.
QString VerifySummary(const std::vector<TProgramVerdict>& verdicts);

} // namespace zlv
