// Any bytes as what a later start sends to the running copy. An open request always carries an
// absolute path within the limit that builds back to the very same bytes; every piece of a
// request is only a beginning, never a different request.

#include "FuzzAssert.h"
#include "app/core/InstanceMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2 * zlv::kMaxOpenPathBytes) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const zlv::TInstanceRequest read = zlv::ParseInstanceRequest(bytes);
    if (read.kind == zlv::TInstanceRequest::Open) {
        FUZZ_CHECK(read.path.startsWith(u'/'));
        FUZZ_CHECK(read.path.toUtf8().size() <= zlv::kMaxOpenPathBytes);
        FUZZ_CHECK(zlv::OpenRequest(read.path) == bytes);
    }
    if (read.kind == zlv::TInstanceRequest::Raise) FUZZ_CHECK(bytes == zlv::RaiseRequest());
    if (read.kind == zlv::TInstanceRequest::Open || read.kind == zlv::TInstanceRequest::Raise) {
        for (qsizetype cut = 0; cut < bytes.size(); ++cut)
            FUZZ_CHECK(zlv::ParseInstanceRequest(bytes.left(cut)).kind ==
                       zlv::TInstanceRequest::Incomplete);
    }
    return 0;
}
