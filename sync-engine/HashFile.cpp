/*
 * Streams a file through Blake3 in blocks of up to readSize bytes, so memory use doesn't grow with
 * the file, and returns the digest as hex.
 */
#include "sync-engine/HashFile.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "sync-engine/Blake3.h"
#include "sync-engine/FileDescriptor.h"
#include "sync-engine/Hex.h"

namespace harmolade::engine {

namespace {

// Several groups of chunks hashed side by side per read.
constexpr std::size_t readSize = 64 * 1024;

}  // namespace

Expected<std::string, SyncError> hash_file(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return unexpected(SyncError::fromOsError(errno));
    Blake3 hasher;
    std::vector<std::uint8_t> buffer(readSize);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return unexpected(SyncError::fromOsError(errno));
        }
        // Zero means end of file; an empty file gets here at once and yields the digest of no
        // input.
        if (got == 0) break;
        // A read may fill only part of the buffer; the rest is stale.
        hasher.update(std::span(buffer.data(), static_cast<std::size_t>(got)));
    }
    return toLowerHex(hasher.digest());
}

}  // namespace harmolade::engine
