/*
 * Writes an incoming file and hashes the same bytes on the way, so the finished file needn't be
 * read again for its hash. Descriptor and hasher sit in a shared Open that every job holds, which
 * keeps them valid while a job runs. startWrite begins a write without waiting and finishWrite
 * collects its result. Nothing locks Open, so finishWrite must come before the next write,
 * syncAndClose or hash.
 */
#include "sync-engine/node/ReceivingFile.h"

#include <array>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "sync-engine/Blake3.h"
#include "sync-engine/FileDescriptor.h"
#include "sync-engine/Hex.h"
#include "sync-engine/runtime/Spawn.h"

namespace harmolade::engine {

// Closes the descriptor when the last holder lets go, unless syncAndClose has already taken it.
// Copying is deleted because two copies would close the same number.
struct ReceivingFile::Open {
    explicit Open(int fd) : descriptor(fd) {}
    ~Open() {
        if (descriptor >= 0) ::close(descriptor);
    }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;

    int descriptor;
    Blake3 hasher;
};

namespace {

// Feeds the bytes already in the file to the hasher, from its start.
Expected<void, SyncError> hashExisting(const std::string& path, Blake3& hasher) {
    // A descriptor of its own, since the receiving one is opened write-only.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return unexpected(SyncError::fromOsError(errno));
    std::array<std::uint8_t, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return unexpected(SyncError::fromOsError(errno));
        }
        if (got == 0) return {};
        hasher.update(std::span(buffer.data(), static_cast<std::size_t>(got)));
    }
}

Expected<void, SyncError> writeAndHash(ReceivingFile::Open& open, std::span<const std::uint8_t> bytes) {
    // Bytes are hashed only once all of them are written; after a failure the file may hold part
    // of a piece that the hasher never saw.
    if (auto written = writeAllTo(open.descriptor, bytes); !written) return written;
    // Start putting what is written on the disk now, so the sync at the end has little left to wait for.
    (void)::sync_file_range(open.descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    open.hasher.update(bytes);
    return {};
}

}  // namespace

asio::awaitable<Expected<ReceivingFile, SyncError>> ReceivingFile::open(std::string path, bool fromStart) {
    const auto opening = [path = std::move(path), fromStart]() -> Expected<std::shared_ptr<Open>, SyncError> {
        // When resuming, O_APPEND puts new bytes after the old: with 1,000 bytes present, those
        // are hashed first and the next write lands at offset 1,000. A missing file is created
        // empty in either mode.
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fromStart ? O_TRUNC : O_APPEND);
        const int descriptor = ::open(path.c_str(), flags, 0644);
        if (descriptor < 0) return unexpected(SyncError::fromOsError(errno));
        auto open = std::make_shared<Open>(descriptor);
        if (!fromStart) {
            if (auto hashed = hashExisting(path, open->hasher); !hashed) return unexpected(std::move(hashed).error());
        }
        return open;
    };
    auto job = runFileJob(opening);
    auto opened = co_await std::move(job);
    if (!opened) co_return unexpected(std::move(opened).error());
    co_return ReceivingFile(std::move(*opened));
}

void ReceivingFile::startWrite(Piece piece, std::size_t size) {
    // The job owns the piece until it is written, and uses only its first `size` bytes. An earlier
    // job must have been collected by finishWrite, or emplace would replace it and its result
    // would be lost.
    writing_.emplace(spawnBlocking([open = open_, piece = std::move(piece), size] {
        return writeAndHash(*open, std::span(piece->data(), size));
    }));
}

asio::awaitable<Expected<void, SyncError>> ReceivingFile::finishWrite() {
    if (!writing_) co_return Expected<void, SyncError>();
    auto job = std::move(*writing_);
    // Emptied before the wait, so another call with no new write returns success at once.
    writing_.reset();
    auto joined = co_await job.join();
    // Two layers can fail: the join when the job itself broke down, and the value inside it when
    // the write returned an error.
    if (!joined) co_return unexpected(SyncError::failed(BACKGROUND_TASK_FAILED));
    co_return std::move(joined).value();
}

asio::awaitable<Expected<void, SyncError>> ReceivingFile::writeAll(std::span<const std::uint8_t> bytes) {
    // The bytes are only viewed, so the caller's buffer must stay in place until this returns.
    const auto writing = [open = open_, bytes] { return writeAndHash(*open, bytes); };
    auto job = runFileJob(writing);
    co_return co_await std::move(job);
}

asio::awaitable<Expected<void, SyncError>> ReceivingFile::syncAndClose() {
    const auto closing = [open = open_]() -> Expected<void, SyncError> {
        // Leaves -1 behind so that Open's destructor doesn't close the number a second time.
        const int descriptor = std::exchange(open->descriptor, -1);
        // The sync error is kept while close still runs, so the descriptor is released either way
        // and the sync error is reported first.
        const int synced = ::fsync(descriptor) == 0 ? 0 : errno;
        const int closed = ::close(descriptor) == 0 ? 0 : errno;
        if (synced != 0) return unexpected(SyncError::fromOsError(synced));
        // On Linux the descriptor is already released when close reports EINTR, so that counts as
        // closed.
        if (closed != 0 && closed != EINTR) return unexpected(SyncError::fromOsError(closed));
        return {};
    };
    auto job = runFileJob(closing);
    co_return co_await std::move(job);
}

// Covers the bytes found on resuming and those written since; it still works after syncAndClose,
// because the hasher stays in Open.
std::string ReceivingFile::hash() const { return toLowerHex(open_->hasher.digest()); }

}  // namespace harmolade::engine
