/*
 * Carries calls from engine tasks to the application. Each question to the provider becomes a
 * blocking job whose handle the asking coroutine awaits, so the worker is free meanwhile; log
 * lines and progress go straight through on the calling thread.
 */
#include "sync-engine/runtime/ProviderCalls.h"

#include "sync-engine/runtime/Spawn.h"

namespace harmolade::engine {

asio::awaitable<Expected<bool>> askIsAllowed(const std::shared_ptr<SongProvider>& provider, const std::string& peer) {
    // Captured by copy: dropping the handle does not stop the job, which may outlive this
    // coroutine and its reference parameters.
    auto job = spawnBlocking([provider, peer] { return provider->is_allowed(peer); });
    co_return co_await job.join();
}

asio::awaitable<Expected<std::vector<SongEntry>>> askCatalog(const std::shared_ptr<SongProvider>& provider) {
    auto job = spawnBlocking([provider] { return provider->catalog(); });
    co_return co_await job.join();
}

asio::awaitable<Expected<std::optional<std::string>>> askSongFile(const std::shared_ptr<SongProvider>& provider,
                                                                  const std::string& songId) {
    auto job = spawnBlocking([provider, songId] { return provider->song_file(songId); });
    co_return co_await job.join();
}

void tellLog(SongProvider& provider, const std::string& line) { provider.log(line); }

void reportProgress(TransferProgress& progress, std::uint64_t received, std::uint64_t total) {
    progress.on_progress(received, total);
}

}  // namespace harmolade::engine
