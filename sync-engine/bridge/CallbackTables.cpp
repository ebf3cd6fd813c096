#include "sync-engine/bridge/CallbackTables.h"

#include <atomic>

namespace harmolade::engine::bridge {

namespace {

// Atomic only so that a registration racing a first call is not a data race; it costs nothing.
std::atomic<const SongProviderCallbacks*> songProviders{nullptr};
std::atomic<const TransferProgressCallbacks*> transferProgresses{nullptr};

}  // namespace

void registerSongProviderTable(const SongProviderCallbacks* table) noexcept {
    songProviders.store(table, std::memory_order_release);
}

void registerTransferProgressTable(const TransferProgressCallbacks* table) noexcept {
    transferProgresses.store(table, std::memory_order_release);
}

const SongProviderCallbacks* songProviderTable() noexcept { return songProviders.load(std::memory_order_acquire); }

const TransferProgressCallbacks* transferProgressTable() noexcept {
    return transferProgresses.load(std::memory_order_acquire);
}

}  // namespace harmolade::engine::bridge
