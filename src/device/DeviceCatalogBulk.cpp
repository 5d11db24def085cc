// Adding many entries at once. One by one, making each program number unique costs a pass over
// the catalog and over the 65 536 numbers; a project of 100 000 entries would take seconds.

#include "device/DeviceCatalog.h"

#include <algorithm>
#include <unordered_set>

namespace zlv {

namespace {

// The smallest free program number at or after a given one, as numbers are taken: "next free"
// links with path halving, so a long run of taken numbers is crossed once, not per entry.
class FreeProgNums {
public:
    FreeProgNums() : next_(kCount + 1) {
        for (uint32_t i = 0; i <= kCount; ++i)
            next_[i] = i;
    }
    void take(uint16_t n) {
        if (next_[n] == n) {
            next_[n] = n + 1u;
            ++taken_;
        }
    }
    // The first free number counting upward from n, wrapping past 65535 to 0; n itself when every
    // number is taken (the one-by-one scan also ends where it began then).
    uint16_t firstFreeFrom(uint16_t n) {
        if (taken_ >= kCount) return n;
        uint32_t f = find(n);
        if (f == kCount) f = find(0);
        return static_cast<uint16_t>(f);
    }

private:
    static constexpr uint32_t kCount = 65536;
    uint32_t find(uint32_t x) {
        while (next_[x] != x) {
            next_[x] = next_[next_[x]];
            x = next_[x];
        }
        return x;
    }
    std::vector<uint32_t> next_;
    uint32_t taken_ = 0;
};

} // namespace

int TDeviceCatalog::AddCatalogEntries(std::vector<TDevCatalogEntry>& entries, bool keep_dates) {
    FreeProgNums prog_nums;
    int greatest = -1;
    for (const auto& e : FDevCatalog) {
        prog_nums.take(e.prog_num);
        greatest = std::max(greatest, e.cat_num);
    }
    // Catalog numbers in use, filled only when a record needs the smallest free one; that number
    // only grows while entries are added.
    std::unordered_set<int> cat_nums;
    bool cat_nums_known = false;
    int smallest_free = 0;

    int refused = 0;
    bool last_refused = false;
    FDevCatalog.reserve(FDevCatalog.size() + entries.size());
    for (auto& ce : entries) {
        if (FGetCatalogNum() >= FDevMaxProgNum) {
            ++refused;
            last_refused = true;
            continue;
        }
        if (!FDevCatalog.empty()) ce.prog_num = prog_nums.firstFreeFrom(ce.prog_num);
        if (ce.cat_num == -1) {
            ce.cat_num = greatest + 1;
            if (ce.cat_num >= FDevMaxProgNum) {
                if (!cat_nums_known) {
                    for (const auto& e : FDevCatalog)
                        cat_nums.insert(e.cat_num);
                    cat_nums_known = true;
                }
                while (cat_nums.count(smallest_free))
                    ++smallest_free;
                ce.cat_num = smallest_free;
            }
        }
        if (!keep_dates) ce.date = delphiNow();
        prog_nums.take(ce.prog_num);
        greatest = std::max(greatest, ce.cat_num);
        if (cat_nums_known) cat_nums.insert(ce.cat_num);
        FDevCatalog.push_back(ce);
        last_refused = false;
    }
    // As after the last of the single adds.
    if (!entries.empty()) FLastError = last_refused ? deWrongFileNum : deOK;
    return refused;
}

} // namespace zlv
