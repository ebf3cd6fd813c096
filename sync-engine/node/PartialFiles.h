#pragma once
// The files of a song fetch into `dest`: "<dest>.partial" holds the leading bytes received so far and
// "<dest>.partial.hash" the whole-file hash that the sending device announced for the file those bytes
// belong to, so that a later fetch picks up where a cut one stopped. Every call here runs on the
// runtime's blocking pool; a blocking job that fails instead of returning gives Failed "background task
// failed", an OS error its system text.

#include <cstdint>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"

namespace harmolade::engine {

struct PartialPaths {
    std::string data;  // dest + ".partial"
    std::string hash;  // dest + ".partial.hash"
};

// The suffixes appended to the path text as it stands.
PartialPaths partial_paths(const std::string& dest);

// The whole of `path` when it can be read and is UTF-8; nothing on any failure.
asio::awaitable<std::optional<std::string>> readSavedHash(std::string path);
// The length of the file at `path`; nothing when its metadata can't be read.
asio::awaitable<std::optional<std::uint64_t>> fileLength(std::string path);
// Creates or truncates `path` and writes exactly `text` into it.
asio::awaitable<Expected<void, SyncError>> writeWholeFile(std::string path, std::string text);
// Moves `from` to `to`, replacing a file at `to`.
asio::awaitable<Expected<void, SyncError>> renameFile(std::string from, std::string to);
// Removes the file at `path`; a failure is ignored.
asio::awaitable<void> removeFileQuietly(std::string path);

}  // namespace harmolade::engine
