/*
 * Does the small file jobs around a song's partial download: reading, measuring, writing, renaming
 * and removing. Each coroutine moves its paths and text into a lambda, hands that to runFileJob
 * and awaits the outcome. The calls share no state, so a caller that needs one step done before
 * another has to await them in that order. The two lookups turn a failure into nullopt, writing
 * and renaming pass the error on, and removal drops it.
 */
#include "sync-engine/node/PartialFiles.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sync-engine/FileDescriptor.h"
#include "sync-engine/ValidUtf8.h"
#include "sync-engine/runtime/Spawn.h"

namespace harmolade::engine {

namespace {

Expected<std::string, SyncError> readWhole(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return unexpected(SyncError::fromOsError(errno));
    std::string text;
    std::vector<char> buffer(4096);
    for (;;) {
        // A read may return less than the buffer holds, so only 0 counts as the end: 10,000 bytes
        // may come as 4096, 4096 and 1808, then 0.
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            // An interrupted read has taken no bytes, so repeating it loses nothing.
            if (errno == EINTR) continue;
            return unexpected(SyncError::fromOsError(errno));
        }
        if (got == 0) return text;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace

PartialPaths partial_paths(const std::string& dest) { return {dest + ".partial", dest + ".partial.hash"}; }

asio::awaitable<std::optional<std::string>> readSavedHash(std::string path) {
    const auto reading = [path = std::move(path)] { return readWhole(path); };
    auto job = runFileJob(reading);
    auto text = co_await std::move(job);
    // The text is passed on untrimmed, so a trailing newline in the file would be part of the
    // result.
    if (!text || !isValidUtf8(*text)) co_return std::nullopt;
    co_return std::move(*text);
}

asio::awaitable<std::optional<std::uint64_t>> fileLength(std::string path) {
    const auto measuring = [path = std::move(path)]() -> Expected<std::uint64_t, SyncError> {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) return unexpected(SyncError::fromOsError(errno));
        return static_cast<std::uint64_t>(status.st_size);
    };
    auto job = runFileJob(measuring);
    auto length = co_await std::move(job);
    if (!length) co_return std::nullopt;
    co_return *length;
}

asio::awaitable<Expected<void, SyncError>> writeWholeFile(std::string path, std::string text) {
    const auto writing = [path = std::move(path), text = std::move(text)]() -> Expected<void, SyncError> {
        // O_TRUNC empties an existing file before the first byte is written, so a failed write
        // leaves it short and the earlier text is gone.
        const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (file.get() < 0) return unexpected(SyncError::fromOsError(errno));
        return writeAllTo(file.get(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    auto job = runFileJob(writing);
    co_return co_await std::move(job);
}

asio::awaitable<Expected<void, SyncError>> renameFile(std::string from, std::string to) {
    const auto moving = [from = std::move(from), to = std::move(to)]() -> Expected<void, SyncError> {
        // Within one file system the rename is atomic, so a reader of the target sees the old file
        // or the new one; across file systems it fails with EXDEV.
        if (std::rename(from.c_str(), to.c_str()) != 0) return unexpected(SyncError::fromOsError(errno));
        return {};
    };
    auto job = runFileJob(moving);
    co_return co_await std::move(job);
}

asio::awaitable<void> removeFileQuietly(std::string path) {
    const auto removing = [path = std::move(path)]() -> Expected<void, SyncError> {
        (void)::unlink(path.c_str());
        // Success whatever unlink did, so a file that was never there is no special case.
        return {};
    };
    auto job = runFileJob(removing);
    (void)co_await std::move(job);
}

}  // namespace harmolade::engine
