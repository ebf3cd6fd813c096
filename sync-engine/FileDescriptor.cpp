/*
 * Closes an owned descriptor at the end of its scope and writes whole buffers with plain system
 * calls.
 */
#include "sync-engine/FileDescriptor.h"

#include <cerrno>

#include <unistd.h>

namespace harmolade::engine {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

Expected<void, SyncError> writeAllTo(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    // If write takes 4 of 10 bytes, the next round offers the remaining 6 from offset 4.
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return unexpected(SyncError::fromOsError(errno));
        }
        done += static_cast<std::size_t>(wrote);
    }
    return {};
}

}  // namespace harmolade::engine
