#pragma once
// LZFSE: the block compression used inside Apple Archive byte streams.
//
// A stream is a sequence of blocks, each starting with a four-byte magic: raw bytes ("bvx-"), LZVN ("bvxn"),
// LZFSE with plain ("bvx1") or packed ("bvx2") tables, and the end-of-stream marker ("bvx$"). Matches may
// reach back into earlier blocks of the same stream, so a stream is decoded into one contiguous buffer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/Result.h"

namespace harmolade::lzfse {

inline constexpr std::uint32_t kEndOfStreamMagic = 0x24787662;  // "bvx$"
inline constexpr std::uint32_t kRawBlockMagic = 0x2d787662;     // "bvx-"
inline constexpr std::uint32_t kCompressedV1Magic = 0x31787662; // "bvx1"
inline constexpr std::uint32_t kCompressedV2Magic = 0x32787662; // "bvx2"
inline constexpr std::uint32_t kLzvnBlockMagic = 0x6e787662;    // "bvxn"

inline constexpr const char* kErrorDomain = "LZFSE";

// Decodes one complete stream (up to and including its end marker, with nothing after it) and appends the
// bytes to `output`. Fails on damaged or truncated input, and when the stream would produce more than
// `maxOutput` bytes; never reads or writes outside the buffers it is given.
Result<void> decode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output, std::size_t maxOutput);

// Compresses with LZFSE blocks, storing a block raw where that is smaller. Reuses its tables between calls.
class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Appends one complete stream holding `input` to `output`.
    void encode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace harmolade::lzfse
