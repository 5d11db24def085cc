// Build-time generator of the stand-in firmware images the updater carries. The programmer's own
// firmware is not ours to ship, so the build makes deterministic images of the same sizes in the
// same record layout: a 2-byte big-endian length L and L bytes, every record at most 2047 bytes
// with its length bytes. The record lengths run through a fixed cycle that includes the largest
// record the transfer buffer takes, so the updater's limit is exercised by its own images.
//
//   make_firmware_image OUT SIZE NAME
//
// The first record names the image; the rest is pseudo-random bytes seeded by NAME.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr long kMaxRecord = 2047; // length bytes included

// Record sizes (length bytes included) taken in turn; 2047 is the transfer buffer exactly.
constexpr long kCycle[] = {2047, 1026, 2047, 514, 66, 2047, 1502, 258, 2047, 130, 1790};

uint32_t seedOf(const std::string& s) {
    uint32_t h = 2166136261u; // FNV-1a
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

void putRecord(std::vector<unsigned char>& out, const std::vector<unsigned char>& body) {
    out.push_back(static_cast<unsigned char>(body.size() >> 8));
    out.push_back(static_cast<unsigned char>(body.size() & 0xFF));
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUT SIZE NAME\n", argv[0]);
        return 2;
    }
    const long size = std::strtol(argv[2], nullptr, 10);
    const std::string name = argv[3];
    const std::string head =
        "Zelvane stand-in firmware image " + name + "; not programmer firmware";
    if (size < static_cast<long>(head.size()) + 4) {
        std::fprintf(stderr, "%s: size too small\n", argv[0]);
        return 2;
    }

    std::vector<unsigned char> out;
    putRecord(out, std::vector<unsigned char>(head.begin(), head.end()));
    uint32_t x = seedOf(name) | 1u;
    for (std::size_t turn = 0; static_cast<long>(out.size()) < size; ++turn) {
        const long left = size - static_cast<long>(out.size());
        long take = kCycle[turn % std::size(kCycle)];
        if (take > left) take = left;
        // Never leave a remainder too short to be a record of its own.
        if (left - take == 1) take -= 1;
        if (take < 2 || take > kMaxRecord) {
            std::fprintf(stderr, "%s: cannot lay out %ld bytes\n", argv[0], size);
            return 1;
        }
        std::vector<unsigned char> body(static_cast<std::size_t>(take - 2));
        for (auto& b : body) {
            x ^= x << 13; // xorshift32
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<unsigned char>(x >> 24);
        }
        putRecord(out, body);
    }

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
