#pragma once
// The application's side of a running node. The engine calls it from its own threads, never the one
// that started the node, and several calls may run at once: implementations must be safe for that.
// `catalog`, `song_file` and `is_allowed` may block (they run on the engine's pool for blocking work);
// `log` runs on a worker thread and must return quickly.

#include <optional>
#include <string>
#include <vector>

#include "sync-engine/SongEntry.h"

namespace harmolade::engine {

// What a running app gives its node.
class SongProvider {
public:
    virtual ~SongProvider() = default;

    // What this device can send.
    virtual std::vector<SongEntry> catalog() = 0;

    // The path of a finished song file, built now if it has to be. Nil if there's no such song.
    virtual std::optional<std::string> song_file(const std::string& song_id) = 0;

    // Whether a device belongs to this account.
    virtual bool is_allowed(const std::string& peer) = 0;

    // What went wrong answering a peer, for the app's log.
    virtual void log(const std::string& line) = 0;
};

}  // namespace harmolade::engine
