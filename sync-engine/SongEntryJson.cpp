/*
 * Writes a song entry as a JSON object and sets up the reading of one. Reading goes through one
 * scratch entry, current_: each field's target fills its own member, and the finished entry is
 * moved to the caller's list.
 */
#include "sync-engine/SongEntryJson.h"

namespace harmolade::engine {

json::OrderedJson toJson(const SongEntry& entry) {
    json::OrderedJson object = json::OrderedJson::object();
    object["song_id"] = entry.song_id;
    object["title"] = entry.title;
    object["artist"] = json::orNull(entry.artist);
    object["audio_hash"] = entry.audio_hash;
    object["tab_hash"] = json::orNull(entry.tab_hash);
    return object;
}

// The targets are given members of current_, so current_ has to stay declared before them. `out`
// is held by reference and must outlive this object.
SongEntryTarget::SongEntryTarget(std::vector<SongEntry>& out)
    : RecordTarget({}, "a song entry"),
      out_(out),
      songId_("song_id", current_.song_id),
      title_("title", current_.title),
      artist_("artist", current_.artist),
      audioHash_("audio_hash", current_.audio_hash),
      tabHash_("tab_hash", current_.tab_hash) {
    field("song_id", songId_, true);
    field("title", title_, true);
    field("artist", artist_, false);
    field("audio_hash", audioHash_, true);
    field("tab_hash", tabHash_, false);
}

}  // namespace harmolade::engine
