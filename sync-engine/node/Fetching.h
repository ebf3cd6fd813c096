#pragma once
// The fetching side's task bodies behind SyncNode's fetch_catalog and fetch_song. Each runs as its own
// task, holding a reference to the node, and reads the peer text itself. Every request gets a stream of
// its own on the peer's cached connection; the stream is dropped when the fetch ends, however it ends.

#include <memory>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/SongEntry.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/TransferProgress.h"

namespace harmolade::engine {

class SyncNode;

// The fetching side's own failures.
inline constexpr char NOT_A_SONG_LIST[] = "an answer that isn't a song list";
inline constexpr char NOT_A_SONG[] = "an answer that isn't a song";
inline constexpr char SONG_CUT_SHORT[] = "the song stopped arriving partway";
inline constexpr char SONG_DAMAGED[] = "the song arrived damaged";

// What a peer can send: its song list, unchanged and in its order.

asio::awaitable<Expected<std::vector<SongEntry>, SyncError>> fetch_catalog_task(std::shared_ptr<SyncNode> node,
                                                                                std::string peer);

// One song file into `dest`, received into "<dest>.partial" with the announced hash in
// "<dest>.partial.hash" so that a cut transfer resumes in a later call; checked with BLAKE3 before it
// is moved to `dest`.
asio::awaitable<Expected<void, SyncError>> fetch_song_task(std::shared_ptr<SyncNode> node, std::string peer,
                                                           std::string song_id, std::string dest,
                                                           std::shared_ptr<TransferProgress> progress);

}  // namespace harmolade::engine
