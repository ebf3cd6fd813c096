#pragma once
// LZVN, the byte-oriented LZ coding of "bvxn" blocks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace harmolade::lzfse::detail {

// Decodes one LZVN payload, which must end with its end-of-stream opcode exactly at the payload's end and
// produce exactly `rawBytes` bytes, appended to `out`. Matches may reach back to `out[windowStart]`.
bool decodeLzvn(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out, std::size_t windowStart,
                std::uint32_t rawBytes);

}  // namespace harmolade::lzfse::detail
