#pragma once
// The catalog a device object owns: the ordered list of NC programs, its operations, and the
// page layout that places each program in the module before the catalog is written.

#include "device/DeviceUnit.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace zlv {

class TDeviceCatalog {
public:
    TDeviceCatalog() = default;
    TDeviceCatalog(const TDeviceCatalog&) = delete;
    TDeviceCatalog& operator=(const TDeviceCatalog&) = delete;
    virtual ~TDeviceCatalog();

    // Entry access. Reading past the end gives an all-zero record; writing past it does nothing.
    TDevCatalogEntry Catalog(int num) const { return FGetCatalogEntry(num); }
    void SetCatalog(int num, const TDevCatalogEntry& ce) { FSetCatalogEntry(num, ce); }
    int CatalogCount() const { return FGetCatalogNum(); }

    bool AddCatalogEntry(TDevCatalogEntry& ce);
    // Appends the records in order, each exactly as AddCatalogEntry would (capacity, unique
    // program number, catalog number after the greatest, date of adding unless keep_dates), in
    // time linear in their number, for loading a whole project. The records are changed as
    // AddCatalogEntry changes them. Returns how many the capacity refused (left out).
    int AddCatalogEntries(std::vector<TDevCatalogEntry>& entries, bool keep_dates);
    bool InsertCatalogEntry(TDevCatalogEntry& ce, int num);
    bool ChangeCatalogEntry(TDevCatalogEntry& ce, int num);
    bool ReplaceCatalogEntry(int num, int repl_by_num);
    bool RemCatalogEntry(bool dfr, int num);
    void CatalogClear();

    int GetCatalogEntryNumByCatNum(int cat_num, int entry_num) const;
    int GetLessCatalogEntryNumByCatNum(int cat_num, int entry_num) const;
    int GetMoreCatalogEntryNumByCatNum(int cat_num, int entry_num) const;

    bool CatalogEntryUpCatNum(int entry_num);
    bool CatalogEntryDownCatNum(int entry_num);
    bool CatalogEntryUpProgNum(int entry_num);
    bool CatalogEntryDownProgNum(int entry_num);

    void UpdateControlSum(int item_num);
    void FileValidClearAll();
    void FileBinValidClear(int item_num);
    void FileBinValidSet(int item_num);
    void FileTxtValidClear(int item_num);
    void FileTxtValidSet(int item_num);
    void FileErrorClear(int item_num);
    void FileErrorSet(int item_num, TFileError err_code);
    bool CalculateMPStat();

    bool PrepareCatalog(bool fixed_size, int fixed_prog_size);
    bool DefragCatalog(int PageSize);

    int MaxProgNum() const { return FDevMaxProgNum; }
    void SetMaxProgNum(int value) { FSetMaxProgNum(value); }
    int MoreMPCatNum() const { return FDevMoreSMPCatNum; }
    void SetMoreMPCatNum(int value) { FDevMoreSMPCatNum = value; }
    int MoreMPZoneNum() const { return FDevMoreSMPZoneNum; }
    void SetMoreMPZoneNum(int value) { FDevMoreSMPZoneNum = value; }
    // The highest page of the last layout, counted in full width: it can lie past what the
    // 16-bit page fields of the entries hold, which is how a room check sees such a layout.
    int ProjLastPage() const { return FProjLastPage; }

    TDeviceError LastError() const { return FLastError.load(); }

    // The status record as it stands, without asking the link (the device class adds the
    // refreshing DeviceState getter).
    const TDeviceState& CurrentDevState() const { return FDevState; }

protected:
    TDevCatalogEntry FGetCatalogEntry(int num) const;
    void FSetCatalogEntry(int num, const TDevCatalogEntry& ce);
    int FGetCatalogNum() const { return static_cast<int>(FDevCatalog.size()); }
    void FSetMaxProgNum(int value) { FDevMaxProgNum = value; }
    void FDevCatalogClear();

    // The record stored at num, for the worker that fills it in place; null when out of range.
    TDevCatalogEntry* CatalogEntryAt(int num);

    TDeviceState FDevState;
    std::atomic<TDeviceError> FLastError{deOK};

    std::vector<TDevCatalogEntry> FDevCatalog;
    std::mutex FDevCatalogCritSec;
    int32_t FDevMaxProgNum = 0;
    int32_t FDevMoreSMPCatNum = 0;
    int32_t FDevMoreSMPZoneNum = 0;
    int32_t FProjLastPage = 0;

private:
    bool validIndex(int num) const { return num >= 0 && num < FGetCatalogNum(); }
    void makeProgNumUnique(TDevCatalogEntry& ce, int except_entry) const;
    int smallestFreeCatNum() const;
    bool moveEntry(int entry_num, int direction, bool with_prog_num);
};

} // namespace zlv
