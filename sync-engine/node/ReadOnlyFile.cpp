/*
 * Owns one read-only descriptor and runs its blocking calls through runFileJob. After open, seek
 * and read share the kernel's file position, so each read continues where the last one ended. The
 * jobs capture the bare descriptor number, so the object must stay alive, and not be moved over,
 * until a pending call has finished.
 */
#include "sync-engine/node/ReadOnlyFile.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sync-engine/runtime/Spawn.h"

namespace harmolade::engine {

// The source is left with -1, so only one of the two objects closes the descriptor.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    // Without this check a self-move would close the descriptor and go on holding its number.
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

asio::awaitable<Expected<ReadOnlyFile, SyncError>> ReadOnlyFile::open(std::string path) {
    struct Opened {
        int descriptor;
        std::uint64_t size;
    };
    const auto opening = [path = std::move(path)]() -> Expected<Opened, SyncError> {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return unexpected(SyncError::fromOsError(errno));
        struct stat status {};
        // Measured through the descriptor, so the length belongs to the opened file even if the
        // path is replaced meanwhile.
        if (::fstat(descriptor, &status) != 0) {
            // Saved first, since close may overwrite errno.
            const int error = errno;
            ::close(descriptor);
            return unexpected(SyncError::fromOsError(error));
        }
        return Opened{descriptor, static_cast<std::uint64_t>(status.st_size)};
    };
    auto job = runFileJob(opening);
    auto opened = co_await std::move(job);
    if (!opened) co_return unexpected(std::move(opened).error());
    // The size is fixed here; if the file grows or shrinks later, size() doesn't follow.
    co_return ReadOnlyFile(opened->descriptor, opened->size);
}

asio::awaitable<Expected<void, SyncError>> ReadOnlyFile::seek(std::uint64_t position) {
    const auto seeking = [descriptor = descriptor_, position]() -> Expected<void, SyncError> {
        if (::lseek(descriptor, static_cast<off_t>(position), SEEK_SET) < 0)
            return unexpected(SyncError::fromOsError(errno));
        return {};
    };
    auto job = runFileJob(seeking);
    co_return co_await std::move(job);
}

asio::awaitable<Expected<std::size_t, SyncError>> ReadOnlyFile::read(std::span<std::uint8_t> buffer) {
    const auto reading = [descriptor = descriptor_, buffer]() -> Expected<std::size_t, SyncError> {
        for (;;) {
            const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
            // A short count is returned as it is, so a caller wanting more has to read again.
            if (count >= 0) return static_cast<std::size_t>(count);
            if (errno != EINTR) return unexpected(SyncError::fromOsError(errno));
        }
    };
    auto job = runFileJob(reading);
    co_return co_await std::move(job);
}

}  // namespace harmolade::engine
