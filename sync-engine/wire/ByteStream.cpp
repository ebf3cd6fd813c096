/*
 * Builds the failure text for a read cut short, with the count of bytes that did arrive.
 */
#include "sync-engine/wire/ByteStream.h"

namespace harmolade::engine {

std::string finishedEarlyText(std::size_t bytesRead) {
    return "the stream finished early (" + std::to_string(bytesRead) + " bytes read)";
}

}  // namespace harmolade::engine
