// Fuzz target: a datagram of the lookup on the local network, as any device on it may send one.
// A query must read back as the same bytes; an answer's address is only taken when its signature holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "sync-engine/lookup/LookupDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace harmolade::engine::lookup;
    const std::span<const std::uint8_t> datagram(data, size);
    const auto read = decodeDatagram(datagram);
    if (!read) return 0;
    if (const auto* query = std::get_if<Query>(&*read)) {
        const auto written = encodeQuery(*query);
        if (!std::equal(written.begin(), written.end(), datagram.begin(), datagram.end())) std::abort();
    } else {
        (void)verifiedAddress(std::get<Answer>(*read));
    }
    return 0;
}
