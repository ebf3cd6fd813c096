#pragma once
// What a song must offer to be written as a song file, so that the writer does not depend on the
// application's song type. The library's Song offers it through BundledSongRecord.

#include <optional>
#include <string>

#include "core/JsonCoding.h"
#include "core/Uuid.h"
#include "shared/Song.h"

namespace harmolade {

class BundledSong {
public:
    virtual ~BundledSong() = default;
    // The value as song.json holds it.
    virtual json::OrderedJson encoded() const = 0;
    virtual Uuid id() const = 0;
    virtual bool stemsReady() const = 0;
    virtual std::string audioFileName() const = 0;
    virtual std::optional<std::string> tabFileName() const = 0;
};

class BundledSongRecord final : public BundledSong {
public:
    explicit BundledSongRecord(const Song& song) : song_(song) {}
    json::OrderedJson encoded() const override { return toJson(song_); }
    Uuid id() const override { return song_.id; }
    bool stemsReady() const override { return song_.stemsReady; }
    std::string audioFileName() const override { return song_.audioFileName; }
    std::optional<std::string> tabFileName() const override { return song_.tabFileName; }

private:
    const Song& song_;
};

}  // namespace harmolade
