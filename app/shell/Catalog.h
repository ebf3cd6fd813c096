#pragma once
// The song catalogue on the maker's server: what the library tells it, and what it recommends back.
// The account area supplies the client; the library only decides what to send and when to ask.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>

#include "core/JsonCoding.h"
#include "shared/Song.h"

namespace harmolade {

// A song as the catalogue knows it.
struct CatalogSongRef {
    std::string artist;  // trimmed; never blank
    std::string title;   // as stored
    std::optional<std::string> isrc;
    std::optional<std::string> appleId;

    // Nothing for a song without an artist, or with only white space.
    static std::optional<CatalogSongRef> make(const Song& song);

    bool operator==(const CatalogSongRef&) const = default;
};

json::OrderedJson toJson(const CatalogSongRef& ref);

class Catalog {
public:
    // The tab page the catalogue recommends for a song, and how many players use it.
    struct RecommendedTab {
        std::string url;
        std::int64_t players = 0;  // how many players use it
        std::optional<std::string> instrument;

        // "Chosen by 3 Harmolade guitar users": the instrument word only for a known instrument,
        // "user" for one player.
        std::string chosenByLabel() const;

        bool operator==(const RecommendedTab&) const = default;
    };

    // A song the maker's server suggests, with the tab other players use for it.
    struct Suggestion {
        std::string artist;
        std::string title;
        std::optional<std::string> isrc;
        std::optional<std::string> appleId;
        bool owned = false;  // the user already has the song
        std::string tabUrl;
        std::int64_t players = 0;  // how many players use that tab

        bool operator==(const Suggestion&) const = default;
    };

    virtual ~Catalog() = default;

    // Sends the object with POST to the path; returns at once, the outcome is not reported back.
    // Sends nothing unless an account is signed in with a stored session token.
    virtual void postJson(const std::string& path, const json::OrderedJson& body) = 0;

    void post(const std::string& path, const CatalogSongRef& ref) { postJson(path, toJson(ref)); }

    // A new tab (with the address it came from) or a removed tab (without one). Nothing for a song
    // without an artist.
    void tabChanged(const Song& song, const std::optional<std::string>& url);

    // A song whose stems are ready: its stem files by stem name and the recording's length in seconds
    // when it could be read. Returns at once; the outcome is not reported back. Sends nothing unless
    // an account is signed in and the song has a catalogue reference.
    virtual void reportRecording(const Song& song, const std::map<std::string, std::filesystem::path>& stems,
                                 std::optional<double> duration) = 0;

    // The tab other players of the song chose; nothing while signed out, for a song without an artist,
    // and for every failure. Main thread; the future finishes there.
    virtual QFuture<std::optional<RecommendedTab>> recommendedTab(const Song& song) = 0;

    // Songs suggested from the user's listening taste, in the server's order; empty while signed out
    // and for every failure. Main thread; the future finishes there.
    virtual QFuture<std::vector<Suggestion>> suggestions() = 0;
};

json::OrderedJson toJson(const Catalog::RecommendedTab& tab);
// From the keys "url", "players" and "instrument". Throws json::JsonDecodeError.
Catalog::RecommendedTab recommendedTabFromJson(const json::Json& object);
// Keys as the field names, in field order; isrc and appleId left out while absent.
json::OrderedJson toJson(const Catalog::Suggestion& suggestion);
// Strict: every key but isrc and appleId required, players a count. Throws json::JsonDecodeError.
Catalog::Suggestion suggestionFromJson(const json::Json& object);

}  // namespace harmolade
