#pragma once
// How engine tasks call the application. The calls that may block (`is_allowed`, `catalog`,
// `song_file`) run as blocking jobs that the calling task awaits, each holding its own reference to the
// provider; a job whose call throws gives the task the job's task-failure text. `log` and `on_progress`
// must return quickly and are called directly on the worker; what they throw ends the calling task.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/SongEntry.h"
#include "sync-engine/SongProvider.h"
#include "sync-engine/TransferProgress.h"

namespace harmolade::engine {

// The arguments are read before the first wait; pass named objects, not temporaries.
asio::awaitable<Expected<bool>> askIsAllowed(const std::shared_ptr<SongProvider>& provider, const std::string& peer);
asio::awaitable<Expected<std::vector<SongEntry>>> askCatalog(const std::shared_ptr<SongProvider>& provider);
asio::awaitable<Expected<std::optional<std::string>>> askSongFile(const std::shared_ptr<SongProvider>& provider,
                                                                  const std::string& songId);

void tellLog(SongProvider& provider, const std::string& line);
void reportProgress(TransferProgress& progress, std::uint64_t received, std::uint64_t total);

}  // namespace harmolade::engine
