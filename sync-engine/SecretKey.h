#pragma once

#include <array>
#include <cstdint>

namespace harmolade::engine {

using SecretKey = std::array<std::uint8_t, 32>;

// Fills a buffer from the system's entropy source: 0 on success, else -1 with errno set (getentropy).
using EntropySource = int (*)(void* buffer, std::size_t length);

// A new device's secret key. Keep it in the Keychain or its like: it's who this device is.
//
// 32 bytes from the system's secure entropy source, never stored by the engine. If the source fails,
// throws std::runtime_error "the system's randomness: <the system's error>"; a short key is never
// returned.
SecretKey generate_secret_key();
SecretKey generate_secret_key(EntropySource source);

}  // namespace harmolade::engine
