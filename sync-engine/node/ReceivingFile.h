#pragma once
// The file a song is received into: opened from its start (emptied) or for appending, so that every
// write lands at its current end. It keeps a running BLAKE3 of the whole file (the bytes found there
// when appending, then each write), so the file is checked as it arrives rather than read again after
// the last byte. Writes go straight to the descriptor, with no buffer in between; one may run while
// the caller receives the next piece, and `syncAndClose` has the file on stable storage (data and
// metadata) before closing it. Every call runs on the runtime's blocking pool; a blocking job that
// fails instead of returning gives Failed "background task failed", an OS error its system text.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/runtime/JoinHandle.h"

namespace harmolade::engine {

class ReceivingFile {
public:
    using Piece = std::shared_ptr<const std::vector<std::uint8_t>>;

    ReceivingFile() = default;
    ReceivingFile(ReceivingFile&& other) noexcept = default;
    ReceivingFile& operator=(ReceivingFile&& other) noexcept = default;
    // Closes the file if syncAndClose did not (once a write still running is done).
    ~ReceivingFile() = default;

    // Creates `path` if it does not exist; `fromStart` empties it, otherwise writes are appended and the
    // bytes already there are hashed first.
    static asio::awaitable<Expected<ReceivingFile, SyncError>> open(std::string path, bool fromStart);

    // Starts writing the first `size` bytes of `piece` at the end of the file; the job keeps the piece.
    // One write at a time: `finishWrite` before the next.
    void startWrite(Piece piece, std::size_t size);
    // Waits for the started write; without one, succeeds at once.
    asio::awaitable<Expected<void, SyncError>> finishWrite();
    // Writes all of `bytes` at the end of the file. The bytes must stay in place until it returns.
    asio::awaitable<Expected<void, SyncError>> writeAll(std::span<const std::uint8_t> bytes);
    // Syncs the file to stable storage, then closes it; closing is the last call.
    asio::awaitable<Expected<void, SyncError>> syncAndClose();

    // BLAKE3 of the file's whole content written so far, as 64 lower-case hexadecimal digits. Only
    // between writes.
    std::string hash() const;

    struct Open;  // the descriptor and the running hash

private:
    explicit ReceivingFile(std::shared_ptr<Open> open) : open_(std::move(open)) {}

    // Shared with the job that writes, so the descriptor and hasher outlive a write the caller stopped
    // waiting for.
    std::shared_ptr<Open> open_;
    std::optional<JoinHandle<Expected<void, SyncError>>> writing_;
};

}  // namespace harmolade::engine
