#include "sync-engine/node/ReceivingFile.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "sync-engine/FileDescriptor.h"
#include "sync-engine/runtime/Spawn.h"

namespace harmolade::engine {

ReceivingFile::ReceivingFile(ReceivingFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

ReceivingFile& ReceivingFile::operator=(ReceivingFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

ReceivingFile::~ReceivingFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

asio::awaitable<Expected<ReceivingFile, SyncError>> ReceivingFile::open(std::string path, bool fromStart) {
    const auto opening = [path = std::move(path), fromStart]() -> Expected<int, SyncError> {
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fromStart ? O_TRUNC : O_APPEND);
        const int descriptor = ::open(path.c_str(), flags, 0644);
        if (descriptor < 0) return unexpected(SyncError::fromOsError(errno));
        return descriptor;
    };
    auto job = runFileJob(opening);
    auto opened = co_await std::move(job);
    if (!opened) co_return unexpected(std::move(opened).error());
    co_return ReceivingFile(*opened);
}

asio::awaitable<Expected<void, SyncError>> ReceivingFile::writeAll(std::span<const std::uint8_t> bytes) {
    const auto writing = [descriptor = descriptor_, bytes] { return writeAllTo(descriptor, bytes); };
    auto job = runFileJob(writing);
    co_return co_await std::move(job);
}

asio::awaitable<Expected<void, SyncError>> ReceivingFile::syncAndClose() {
    const int descriptor = std::exchange(descriptor_, -1);
    const auto closing = [descriptor]() -> Expected<void, SyncError> {
        const int synced = ::fsync(descriptor) == 0 ? 0 : errno;
        const int closed = ::close(descriptor) == 0 ? 0 : errno;
        if (synced != 0) return unexpected(SyncError::fromOsError(synced));
        if (closed != 0 && closed != EINTR) return unexpected(SyncError::fromOsError(closed));
        return {};
    };
    auto job = runFileJob(closing);
    co_return co_await std::move(job);
}

}  // namespace harmolade::engine
