// Any datagrams as requests to the emulated networked controller, from two parties, with the
// module images in memory. Input: datagrams, each a flag byte and a chunk. Flag bit 0 sends the
// chunk as it is; otherwise the chunk's first two bytes are message and command type and the rest
// its data, wrapped in a well-formed packet, so the fuzzer gets past the checksum. Bit 1 picks the
// party, bit 2 asks for a refusal. Every reply is a well-formed packet of at most 1064 bytes.

#include "FuzzAssert.h"
#include "FuzzInput.h"
#include "emulator/LanController.h"
#include "links/lan/LanPacket.h"

#include <memory>

namespace {

uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

void checkReply(const zlv::TLanController::Outcome& out) {
    if (out.reply.empty()) return;
    FUZZ_CHECK(out.valid);
    FUZZ_CHECK(out.reply.size() >= size_t(zlv::kMsgHeaderSize));
    FUZZ_CHECK(out.reply.size() <= size_t(zlv::kDataReplyPacket));
    std::vector<uint8_t> r = out.reply;
    const size_t msg = r[2] | (r[3] << 8);
    FUZZ_CHECK(msg >= size_t(zlv::kMsgHeaderSize) && msg <= r.size());
    FUZZ_CHECK(le32(&r[4]) == out.msg_id);
    const uint32_t sum = le32(&r[8]);
    r[8] = r[9] = r[10] = r[11] = 0;
    FUZZ_CHECK(sum == zlv::calc_crc(r.data(), static_cast<int>(msg)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The smallest geometry (512 pages of 264 bytes) keeps each run cheap.
    auto smp = std::make_shared<zlv::TFlashModule>(0x8C);
    auto wmp = std::make_shared<zlv::TFlashModule>(0x8C);
    zlv::TLanController ctl(smp, wmp, 0x01020300);
    const zlv::TLanParty parties[2] = {{0x7F000001, 1000}, {0x7F000002, 2000}};

    FuzzInput in(data, size);
    for (uint32_t id = 1; id < 200 && !in.empty(); ++id) {
        const uint8_t flags = in.u8();
        const QByteArray chunk = in.chunk();
        zlv::TLanController::Bytes datagram;
        if (flags & 1) {
            datagram.assign(chunk.begin(), chunk.end());
        } else {
            const auto* c = reinterpret_cast<const uint8_t*>(chunk.constData());
            const size_t n = static_cast<size_t>(chunk.size());
            const uint8_t msg_type = n > 0 ? c[0] : 0;
            const uint8_t cmd_type = n > 1 ? c[1] : 0;
            datagram = zlv::TLanController::MakePacket(msg_type, cmd_type, id, n > 2 ? c + 2 : c,
                                                       n > 2 ? n - 2 : 0);
        }
        const auto out =
            ctl.Handle(datagram.data(), datagram.size(), parties[(flags >> 1) & 1], flags & 4);
        checkReply(out);
    }
    return 0;
}
