#pragma once
// What every fuzz target checks besides the sanitizers: a converter's result stays inside the
// block it took, and the process-wide buffer hands out no more than that.

#include "FuzzAssert.h"
#include "converters/Processors.h"

#include <vector>

inline void checkResult(const zlv::TConversionResult& r) {
    FUZZ_CHECK(r.data.size() <= r.capacity);
    FUZZ_CHECK(!r.ok || r.allocated);
}

// The result as the window takes it: copied out of the conversion buffer.
inline void checkPublished(bool ok, int size) {
    if (!ok) return;
    FUZZ_CHECK(size >= 0);
    std::vector<uint8_t> out(static_cast<size_t>(size) + 1);
    FUZZ_CHECK(zlv::CopyConversionResult(out.data(), size));
}
