#include "sync-engine/SecretKey.h"

#include <cerrno>
#include <stdexcept>

#include <unistd.h>

#include "sync-engine/SyncError.h"

namespace harmolade::engine {

SecretKey generate_secret_key() { return generate_secret_key(&::getentropy); }

SecretKey generate_secret_key(EntropySource source) {
    SecretKey key{};
    // One request: the source hands out up to 256 bytes at a time.
    if (source(key.data(), key.size()) != 0)
        throw std::runtime_error("the system's randomness: " + osErrorText(errno));
    return key;
}

}  // namespace harmolade::engine
