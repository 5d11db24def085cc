// Any bytes as a 2С42 binary form.

#include "FuzzCheck.h"

#include <climits>

// Decodes any input up to 1 MiB in memory and requires success exactly when it is non-empty, then
// reads it through the published path and checks that both give the same size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const zlv::TConversionResult r = zlv::Decode2C42(data, static_cast<qsizetype>(size), nullptr);
    checkResult(r);
    FUZZ_CHECK(r.ok == (size > 0));
    int out = -1;
    checkPublished(zlv::Read2C42(data, static_cast<int>(size), nullptr, out), out);
    if (r.ok) FUZZ_CHECK(out == r.data.size());
    return 0;
}
