#pragma once
// The JSON of a song entry, as song lists carry it between devices.

#include <vector>

#include "sync-engine/SongEntry.h"
#include "sync-engine/json/JsonTargets.h"
#include "sync-engine/json/JsonWriter.h"

namespace harmolade::engine {

// {"song_id":…,"title":…,"artist":…|null,"audio_hash":…,"tab_hash":…|null}
json::OrderedJson toJson(const SongEntry& entry);

// Reads song entry objects, one per element of a list, appending each to `out`. "artist" and
// "tab_hash" may be absent or null; unknown keys are ignored.
class SongEntryTarget : public json::RecordTarget {
public:
    explicit SongEntryTarget(std::vector<SongEntry>& out);

protected:
    void begin() override { current_ = SongEntry{}; }
    void finish() override { out_.push_back(std::move(current_)); }

private:
    std::vector<SongEntry>& out_;
    SongEntry current_;
    json::StringTarget songId_;
    json::StringTarget title_;
    json::OptionalStringTarget artist_;
    json::StringTarget audioHash_;
    json::OptionalStringTarget tabHash_;
};

}  // namespace harmolade::engine
