#pragma once
// The vocabulary of the device model: kinds of device and module, operation results, requested
// actions, worker states, the device status record and the catalog entry record.

#include "platform/AtomicFlag.h"
#include "platform/DelphiDate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace zlv {

// Every enumeration is one byte; the declared order is the stored value.
enum TDeviceType : uint8_t { dtNone, dtProg, dtSMP2C42, dtWMP2C42 };

enum TMPtype : uint8_t { mptNone, mptBrelk, mptVostal, mptGrendt, mptGrendt_new, mptNC };

enum TDeviceError : uint8_t {
    deOK,
    deNotConnected,
    deSMPNotConnected,
    deOperationTimeout,
    deWrongFileNum,
    deCSError,
    deOperationError,
    deEraseError,
    deCheckError,
    deDeviceBusy
};

enum TFileError : uint8_t { feOK, feCSError, feProcessError };

enum TDevAction : uint8_t {
    daNone,
    daGetCat,
    daCancel,
    daGetProg,
    daBurnCat,
    daBurnProg,
    daEraseCat,
    daEraseFull,
    daQuickTest,
    daFullTest,
    daReadImage,
    daBurnImage
};

enum TDeviceWorkingState : uint8_t {
    dwsIDLE,
    dwsGET_CAT,
    dwsGET_FILE,
    dwsWAIT_BURN,
    dwsBURN_FILE,
    dwsTEST,
    dwsREAD_IMAGE,
    dwsERASE_IMAGE,
    dwsBURN_IMAGE
};

// tsFirstRead is never entered; it keeps its place so the later stages keep their values.
enum TTestStages : uint8_t {
    tsNone,
    tsFirstErase,
    tsFirstRead,
    tsWrite,
    tsWaitWrite,
    tsRead,
    tsLastErase,
    tsLastRead
};

// connected and MP_connected are read by the worker on every pass while the window's thread or a
// lost link changes them, so they are atomic; the record still copies as a whole.
struct TDeviceState {
    TAtomicBool connected = false;
    uint8_t version = 0;
    uint32_t full_version = 0;
    TAtomicBool MP_connected = false;
    bool MP_ready = false;
    TMPtype MP_type = mptNone;
    int32_t MP_size = 0;
    int32_t MP_page_bits = 0;
    int32_t MP_page_size = 0;
    int32_t MP_page_all = 0;
    int32_t MP_all = 0;
};

// A program's binary form and text. Copies of a record share them, as the catalog's callers
// expect (the worker fills the buffer of the entry the window holds a copy of); the shared
// handles make the last holder free them, so nothing is freed twice or leaks.
using TProgBuffer = std::shared_ptr<QByteArray>;
using TProgText = std::shared_ptr<QStringList>;

constexpr int kIndicSize = 17;
constexpr int kCodeSize = 129;

struct TDevCatalogEntry {
    int32_t cat_num = 0;
    uint16_t prog_num = 0;
    uint16_t first_page = 0;
    uint16_t last_page = 0;
    uint32_t prog_size = 0;
    uint32_t control_sum = 0;
    std::array<uint8_t, kIndicSize> indic{};
    std::array<uint8_t, kCodeSize> code{};
    TDateTime date = 0.0;
    bool need_p_proc = false;
    TProgBuffer p_buffer;
    TProgText text;
    bool file_bin_valid = false;
    bool file_txt_valid = false;
    TFileError file_error_code = feOK;
};
using PDevCatalogEntry = TDevCatalogEntry*;

// The bytes of a program's binary form that actually exist: at most prog_size, never past the
// buffer.
QByteArray programBytes(const TDevCatalogEntry& ce);

class TDeviceClass;
using TNotifyResult = std::function<void(TDeviceClass* Sender, TDeviceError res)>;

// Module geometry, indexed by the geometry index of the module status byte.
struct TModuleGeometry {
    int32_t page_bits;
    int32_t page_size;
    int32_t page_all;
};
extern const std::array<TModuleGeometry, 9> kModuleGeometry;

constexpr int32_t kBrelkSize = 540672;
constexpr int32_t kVostalSize = 2162688;
constexpr int32_t kGrendtSize = 8650752;

// Geometry index of a module status byte: bits 5-3 when bit 2 is set, 8 otherwise.
int geometryIndex(uint8_t status);
// Fills the module part of st from a status byte of a present module.
void ApplyModuleStatusByte(TDeviceState& st, uint8_t status);

// Short size name of a module, shown after "СМП-" / "ВМП-" (each followed by a space).
QString ModuleSizeName(int32_t mp_size);

uint8_t char_lcd(uint8_t c);
void StringToCatalogEntry(const QString& s, TDevCatalogEntry& ce);
QString ByteArrayToString(const uint8_t* buf, int len);
QString ver2string(uint8_t v);
QString ver_hex2string(uint32_t v);

// The name of an entry (its code field) as text.
QString CatalogEntryName(const TDevCatalogEntry& ce);

} // namespace zlv
