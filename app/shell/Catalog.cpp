/*
 * Builds what the catalogue is told about songs and converts its records to and from JSON. A song
 * becomes a CatalogSongRef first, and tabChanged() sends nothing for a song that yields none. The
 * toJson functions leave an absent optional out instead of writing null, and the fromJson
 * functions read the same keys back, throwing when a required one is missing.
 */
#include "app/shell/Catalog.h"

#include <map>

#include <QString>

#include "shared/BlankTrimming.h"

namespace harmolade {

// The artist is stored trimmed, so " Ana " becomes "Ana", while the title goes in exactly as the
// song has it. isrc and appleId start out unset.
std::optional<CatalogSongRef> CatalogSongRef::make(const Song& song) {
    if (!song.artist) return std::nullopt;
    const QString artist = trimmedBlanks(QString::fromStdString(*song.artist));
    if (artist.isEmpty()) return std::nullopt;
    return CatalogSongRef{artist.toStdString(), song.title, std::nullopt, std::nullopt};
}

json::OrderedJson toJson(const CatalogSongRef& ref) {
    json::OrderedJson o = json::OrderedJson::object();
    o["artist"] = ref.artist;
    o["title"] = ref.title;
    if (ref.isrc) o["isrc"] = *ref.isrc;
    if (ref.appleId) o["appleId"] = *ref.appleId;
    return o;
}

json::OrderedJson toJson(const Catalog::Suggestion& s) {
    json::OrderedJson o = json::OrderedJson::object();
    o["artist"] = s.artist;
    o["title"] = s.title;
    if (s.isrc) o["isrc"] = *s.isrc;
    if (s.appleId) o["appleId"] = *s.appleId;
    o["owned"] = s.owned;
    o["tabUrl"] = s.tabUrl;
    o["players"] = s.players;
    return o;
}

Catalog::Suggestion suggestionFromJson(const json::Json& o) {
    using namespace json;
    requireObject(o, "suggestion");
    Catalog::Suggestion s;
    s.artist = toText(required(o, "artist"), "artist");
    s.title = toText(required(o, "title"), "title");
    s.isrc = optionalValue<std::string>(o, "isrc", toText);
    s.appleId = optionalValue<std::string>(o, "appleId", toText);
    s.owned = toBool(required(o, "owned"), "owned");
    s.tabUrl = toText(required(o, "tabUrl"), "tabUrl");
    s.players = toInteger(required(o, "players"), "players");
    // Zero passes. A negative number decodes as an integer but can't be a number of players, so
    // the whole suggestion is refused.
    if (s.players < 0) throw JsonDecodeError("\"players\": not a count");
    return s;
}

void Catalog::tabChanged(const Song& song, const std::optional<std::string>& url) {
    const auto ref = CatalogSongRef::make(song);
    if (!ref) return;
    if (!url) {
        post("/v1/catalog/tab-removed", *ref);
        return;
    }
    // The body is the song reference with one more key, so "url" comes after "artist" and "title".
    json::OrderedJson body = toJson(*ref);
    body["url"] = *url;
    postJson("/v1/catalog/tab", body);
}

// With 1 player and the instrument "vocals" this gives "Chosen by 1 Harmolade vocal user"; with 3
// players and an instrument missing from the map, "Chosen by 3 Harmolade users".
std::string Catalog::RecommendedTab::chosenByLabel() const {
    static const std::map<std::string, std::string> words = {
        {"guitar", "guitar"}, {"bass", "bass"}, {"drums", "drums"}, {"keys", "keys"}, {"vocals", "vocal"},
    };
    std::string label = "Chosen by " + std::to_string(players) + " Harmolade ";
    if (instrument) {
        if (const auto word = words.find(*instrument); word != words.end()) label += word->second + " ";
    }
    return label + (players == 1 ? "user" : "users");
}

json::OrderedJson toJson(const Catalog::RecommendedTab& tab) {
    json::OrderedJson o = json::OrderedJson::object();
    o["url"] = tab.url;
    o["players"] = tab.players;
    if (tab.instrument) o["instrument"] = *tab.instrument;
    return o;
}

Catalog::RecommendedTab recommendedTabFromJson(const json::Json& o) {
    json::requireObject(o, "recommended tab");
    Catalog::RecommendedTab tab;
    tab.url = json::toText(json::required(o, "url"), "url");
    tab.players = json::toInteger(json::required(o, "players"), "players");
    tab.instrument = json::optionalValue<std::string>(o, "instrument", json::toText);
    return tab;
}

}  // namespace harmolade
