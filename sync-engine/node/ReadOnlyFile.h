#pragma once
// A file opened for reading, for sending it to a peer. Every call on it runs on the runtime's blocking
// pool, so a slow disk holds up only the task that waits; a blocking job that fails instead of returning
// gives Failed "background task failed", an OS error its system text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"

namespace harmolade::engine {

class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ~ReadOnlyFile();

    // Opens `path` and reads the opened file's length.
    static asio::awaitable<Expected<ReadOnlyFile, SyncError>> open(std::string path);

    std::uint64_t size() const { return size_; }
    // Moves to an absolute position.
    asio::awaitable<Expected<void, SyncError>> seek(std::uint64_t position);
    // Up to buffer.size() bytes from the position on; 0 at the end of the file. The buffer must stay
    // in place until the read returns.
    asio::awaitable<Expected<std::size_t, SyncError>> read(std::span<std::uint8_t> buffer);

private:
    ReadOnlyFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace harmolade::engine
