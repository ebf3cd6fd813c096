#pragma once
// The file a song is received into: opened from its start (emptied) or for appending, so that every
// write lands at its current end. Writes go straight to the descriptor, with no buffer in between, and
// `syncAndClose` has the file on stable storage (data and metadata) before closing it. Every call runs on
// the runtime's blocking pool; a blocking job that fails instead of returning gives Failed "background
// task failed", an OS error its system text.

#include <cstdint>
#include <span>
#include <string>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"

namespace harmolade::engine {

class ReceivingFile {
public:
    ReceivingFile() = default;
    ReceivingFile(ReceivingFile&& other) noexcept;
    ReceivingFile& operator=(ReceivingFile&& other) noexcept;
    // Closes the file if syncAndClose did not.
    ~ReceivingFile();

    // Creates `path` if it does not exist; `fromStart` empties it, otherwise writes are appended.
    static asio::awaitable<Expected<ReceivingFile, SyncError>> open(std::string path, bool fromStart);

    // Writes all of `bytes` at the end of the file. The bytes must stay in place until it returns.
    asio::awaitable<Expected<void, SyncError>> writeAll(std::span<const std::uint8_t> bytes);
    // Syncs the file to stable storage, then closes it; closing is the last call.
    asio::awaitable<Expected<void, SyncError>> syncAndClose();

private:
    explicit ReceivingFile(int descriptor) : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

}  // namespace harmolade::engine
