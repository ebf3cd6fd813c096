#include "sync-engine/node/Fetching.h"

#include "sync-engine/PeerId.h"
#include "sync-engine/node/SyncNode.h"

namespace harmolade::engine {

namespace {

constexpr char NOT_YET[] = "fetching from another device isn't available yet";

}  // namespace

asio::awaitable<Expected<std::vector<SongEntry>, SyncError>> fetch_catalog_task(std::shared_ptr<SyncNode>,
                                                                                std::string peer) {
    auto id = parse_peer(peer);
    if (!id) co_return unexpected(std::move(id).error());
    co_return unexpected(SyncError::failed(NOT_YET));
}

asio::awaitable<Expected<void, SyncError>> fetch_song_task(std::shared_ptr<SyncNode>, std::string peer, std::string,
                                                           std::string, std::shared_ptr<TransferProgress>) {
    auto id = parse_peer(peer);
    if (!id) co_return unexpected(std::move(id).error());
    co_return unexpected(SyncError::failed(NOT_YET));
}

}  // namespace harmolade::engine
