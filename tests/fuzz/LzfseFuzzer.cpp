// Fuzz target: the LZFSE decoder must reject or decode any input without touching memory outside its
// buffers; and any input must survive compression and decompression unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shared/lzfse/Lzfse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    std::vector<std::uint8_t> decoded;
    (void)harmolade::lzfse::decode(input, decoded, 4u << 20);

    static harmolade::lzfse::Encoder encoder;  // its tables are reset for every stream
    std::vector<std::uint8_t> packed, unpacked;
    encoder.encode(input, packed);
    auto roundTrip = harmolade::lzfse::decode(packed, unpacked, size);
    if (!roundTrip.ok() || unpacked.size() != size || (size > 0 && !std::equal(unpacked.begin(), unpacked.end(), data)))
        std::abort();
    return 0;
}
