#pragma once
// The application's callback tables: registered once, before the first node starts, and only read
// afterwards, from any engine thread.

#include "sync-engine/bridge/harmolade_sync.h"

namespace harmolade::engine::bridge {

void registerSongProviderTable(const SongProviderCallbacks* table) noexcept;
void registerTransferProgressTable(const TransferProgressCallbacks* table) noexcept;

// The registered table; nullptr before registration.
const SongProviderCallbacks* songProviderTable() noexcept;
const TransferProgressCallbacks* transferProgressTable() noexcept;

}  // namespace harmolade::engine::bridge
