// For the libFuzzer build of the sync-bridge target only: engine buffers made and released with the C
// heap and a fatal error that aborts, so the bridge's readers link without the engine. (The seed test links the real bridge.)

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sync-bridge/BridgeCall.h"

namespace harmolade::sync {

BridgeBuffer engineBufferFrom(const char* data, qsizetype count) {
    BridgeBuffer buffer{static_cast<uint64_t>(count), static_cast<uint64_t>(count), nullptr};
    if (count > 0) {
        buffer.data = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(count)));
        std::memcpy(buffer.data, data, static_cast<std::size_t>(count));
    }
    return buffer;
}

void releaseEngineBuffer(BridgeBuffer buffer) { std::free(buffer.data); }

void fatalBridgeError(const QString& message) {
    std::fprintf(stderr, "fatal bridge error: %s\n", message.toUtf8().constData());
    std::abort();
}

}  // namespace harmolade::sync
