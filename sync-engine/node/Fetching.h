#pragma once
// The fetching side's task bodies behind SyncNode's fetch_catalog and fetch_song. Each runs as its own
// task, holding a reference to the node, and reads the peer text itself.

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

asio::awaitable<Expected<std::vector<SongEntry>, SyncError>> fetch_catalog_task(std::shared_ptr<SyncNode> node,
                                                                                std::string peer);

asio::awaitable<Expected<void, SyncError>> fetch_song_task(std::shared_ptr<SyncNode> node, std::string peer,
                                                           std::string song_id, std::string dest,
                                                           std::shared_ptr<TransferProgress> progress);

}  // namespace harmolade::engine
