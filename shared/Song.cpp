/*
 * Turns a song into JSON and back, orders songs by the date they were added, and hashes them.
 * Writing runs from encodeSong through toJson to the shared encoder. Reading runs from decodeSong
 * through the parser to songFromJson, whose field readers throw on bad input; decodeSong turns
 * those exceptions into an error result. Both directions spell out every key by hand, so a new
 * field needs a line in toJson and one in songFromJson under the same key. Equality is defaulted
 * in the header and takes new fields in by itself, while the hash lists its fields.
 */
#include "shared/Song.h"

#include <QUrl>

#include "core/Hash.h"
#include "core/JsonLists.h"

namespace harmolade {

namespace {

using json::Json;
using json::OrderedJson;
using json::optionalList;
using json::optionalSet;
using json::toArray;
using json::toPlainArray;

// Returns the text as it was read, not QUrl's form of it, so reading and rewriting a record keeps
// the URL's spelling. Strict mode refuses malformed text where the tolerant mode would try to
// repair it.
std::string toUrl(const Json& value, std::string_view key) {
    std::string text = json::toText(value, key);
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (text.empty() || !url.isValid()) throw json::JsonDecodeError("\"" + std::string(key) + "\": not a URL");
    return text;
}

// `parse` maps a word to an optional enum value. A word it does not know throws instead of
// counting as absent, so "offsetSource": "guessed" makes the whole record unreadable and not just
// that field.
template <class Enum, class Parse>
Enum toEnum(const Json& value, std::string_view key, Parse parse) {
    auto parsed = parse(json::toText(value, key));
    if (!parsed) throw json::JsonDecodeError("\"" + std::string(key) + "\": unknown value");
    return *parsed;
}

}  // namespace

std::string_view toString(Song::OffsetSource source) {
    switch (source) {
    case Song::OffsetSource::automatic: return "automatic";
    case Song::OffsetSource::manual: return "manual";
    case Song::OffsetSource::notFound: return "notFound";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new enumerator lacks a case.
    return "manual";
}

// Must accept each word toString writes, or saved songs would no longer load. The match is exact:
// "Manual" gives nullopt.
std::optional<Song::OffsetSource> offsetSourceFromString(std::string_view text) {
    if (text == "automatic") return Song::OffsetSource::automatic;
    if (text == "manual") return Song::OffsetSource::manual;
    if (text == "notFound") return Song::OffsetSource::notFound;
    return std::nullopt;
}

OrderedJson toJson(const Song& s) {
    OrderedJson o = OrderedJson::object();
    // Tests whether the optional holds something, not what it holds: wordsRemoved set to false is
    // written as false, and only an unset one leaves no key. That keeps "no" apart from "not
    // known".
    auto put = [&o](const char* key, const auto& value) {
        if (value) o[key] = *value;
    };
    // A date goes out as its bare sinceReferenceDate number, so it needs its own helper beside
    // `put`.
    auto putDate = [&o](const char* key, const std::optional<Date>& date) {
        if (date) o[key] = date->sinceReferenceDate;
    };
    // The assignments from here on set the order of the fields in song.json, since the ordered
    // object keeps the order of insertion. The fields written without a condition are the ones
    // songFromJson requires.
    o["id"] = s.id.toString();
    o["title"] = s.title;
    o["audioFileName"] = s.audioFileName;
    put("tabFileName", s.tabFileName);
    o["stemsReady"] = s.stemsReady;
    o["tabOffset"] = s.tabOffset;
    if (s.visibleTracks) o["visibleTracks"] = toPlainArray(*s.visibleTracks);
    put("youtubeID", s.youtubeID);
    if (s.offsetSource) o["offsetSource"] = std::string(toString(*s.offsetSource));
    if (s.syncPoints) o["syncPoints"] = toArray(*s.syncPoints);
    put("artist", s.artist);
    put("album", s.album);
    put("genre", s.genre);
    put("year", s.year);
    put("artworkURL", s.artworkURL);
    putDate("addedAt", s.addedAt);
    putDate("lastPlayedAt", s.lastPlayedAt);
    if (s.editedFields) o["editedFields"] = toPlainArray(*s.editedFields);
    put("metadataLookedUp", s.metadataLookedUp);
    put("credit", s.credit);
    put("originalTabFileName", s.originalTabFileName);
    put("addedFrom", s.addedFrom);
    put("tabSourceURL", s.tabSourceURL);
    if (s.trickySections) o["trickySections"] = toArray(*s.trickySections);
    if (s.playedBars) o["playedBars"] = toPlainArray(*s.playedBars);
    put("barCount", s.barCount);
    putDate("learnedAt", s.learnedAt);
    putDate("gotItAskedAt", s.gotItAskedAt);
    if (s.chordFixes) o["chordFixes"] = toArray(*s.chordFixes);
    if (s.lastView) o["lastView"] = std::string(toString(*s.lastView));
    if (s.wordFixes) o["wordFixes"] = toArray(*s.wordFixes);
    put("wordsRemoved", s.wordsRemoved);
    put("videoDuration", s.videoDuration);
    return o;
}

// The first field that is missing though required, or has the wrong form, throws, so a caller
// never gets a half-read song. Keys not named here are not carried into the Song; reading a record
// and writing it again drops them.
Song songFromJson(const Json& o) {
    using namespace json;
    requireObject(o, "song");
    Song s;
    s.id = toUuid(required(o, "id"), "id");
    s.title = toText(required(o, "title"), "title");
    s.audioFileName = toText(required(o, "audioFileName"), "audioFileName");
    s.tabFileName = optionalValue<std::string>(o, "tabFileName", toText);
    s.stemsReady = toBool(required(o, "stemsReady"), "stemsReady");
    s.tabOffset = toDouble(required(o, "tabOffset"), "tabOffset");
    // The element reader gets only the value, so the lambda supplies the key for the error
    // message.
    s.visibleTracks = optionalList<int>(o, "visibleTracks", [](const Json& v) { return toInt(v, "visibleTracks"); });
    s.youtubeID = optionalValue<std::string>(o, "youtubeID", toText);
    s.offsetSource = optionalValue<Song::OffsetSource>(o, "offsetSource", [](const Json& v, std::string_view key) {
        return toEnum<Song::OffsetSource>(v, key, offsetSourceFromString);
    });
    s.syncPoints = optionalList<SyncPoint>(o, "syncPoints", syncPointFromJson);
    s.artist = optionalValue<std::string>(o, "artist", toText);
    s.album = optionalValue<std::string>(o, "album", toText);
    s.genre = optionalValue<std::string>(o, "genre", toText);
    s.year = optionalValue<std::string>(o, "year", toText);
    s.artworkURL = optionalValue<std::string>(o, "artworkURL", toUrl);
    s.addedAt = optionalValue<Date>(o, "addedAt", toDate);
    s.lastPlayedAt = optionalValue<Date>(o, "lastPlayedAt", toDate);
    s.editedFields =
        optionalSet<std::string>(o, "editedFields", [](const Json& v) { return toText(v, "editedFields"); });
    s.metadataLookedUp = optionalValue<bool>(o, "metadataLookedUp", toBool);
    s.credit = optionalValue<std::string>(o, "credit", toText);
    s.originalTabFileName = optionalValue<std::string>(o, "originalTabFileName", toText);
    s.addedFrom = optionalValue<std::string>(o, "addedFrom", toText);
    s.tabSourceURL = optionalValue<std::string>(o, "tabSourceURL", toUrl);
    s.trickySections = optionalList<TrickySection>(o, "trickySections", trickySectionFromJson);
    s.playedBars = optionalSet<std::int64_t>(o, "playedBars", [](const Json& v) { return toInteger(v, "playedBars"); });
    s.barCount = optionalValue<std::int64_t>(o, "barCount", toInteger);
    s.learnedAt = optionalValue<Date>(o, "learnedAt", toDate);
    s.gotItAskedAt = optionalValue<Date>(o, "gotItAskedAt", toDate);
    s.chordFixes = optionalList<ChordFix>(o, "chordFixes", chordFixFromJson);
    s.lastView = optionalValue<SongContentMode>(o, "lastView", [](const Json& v, std::string_view key) {
        return toEnum<SongContentMode>(v, key, songContentModeFromString);
    });
    s.wordFixes = optionalList<WordFix>(o, "wordFixes", wordFixFromJson);
    s.wordsRemoved = optionalValue<bool>(o, "wordsRemoved", toBool);
    s.videoDuration = optionalValue<double>(o, "videoDuration", toDouble);
    return s;
}

// Equal dates, or two missing ones, give false both ways, as a sort's comparison must. With a
// added at 20 and b at 10 it is true; with a dated and b undated it is true; with a undated it is
// false whatever b holds.
bool Song::isAddedLater(const Song& a, const Song& b) {
    if (!a.addedAt) return false;
    return !b.addedAt || *a.addedAt > *b.addedAt;
}

Result<std::string> encodeSong(const Song& song, int indent) { return json::encodeJson(toJson(song), indent); }

// Two kinds of exception mean unreadable text: the decode errors thrown by the field readers and
// the JSON library's own. Anything else, such as running out of memory, passes through to the
// caller.
Result<Song> decodeSong(std::string_view text) {
    try {
        return songFromJson(json::parse(text));
    } catch (const json::JsonDecodeError& e) {
        return makeError("Song", std::string("The song record could not be read: ") + e.what());
    } catch (const nlohmann::json::exception& e) {
        return makeError("Song", std::string("The song record could not be read: ") + e.what());
    }
}

}  // namespace harmolade

// Equal songs must hash equally, so only fields that operator== compares may go in. Leaving one
// out would merely cause more collisions. The fields are hashed in three groups, each later one
// folded into the seed.
std::size_t std::hash<harmolade::Song>::operator()(const harmolade::Song& s) const noexcept {
    using harmolade::hashing::all;
    using harmolade::hashing::combine;
    std::size_t seed = all(s.id, s.title, s.audioFileName, s.tabFileName, s.stemsReady, s.tabOffset,
                           s.visibleTracks, s.youtubeID, s.syncPoints, s.artist, s.album);
    // Adding 1 keeps an unset source apart from the first enumerator: unset gives 0, automatic 1,
    // manual 2, notFound 3. The view below works the same way.
    std::size_t offset = s.offsetSource ? static_cast<std::size_t>(*s.offsetSource) + 1 : 0;
    std::size_t view = s.lastView ? static_cast<std::size_t>(*s.lastView) + 1 : 0;
    combine(seed, all(offset, view, s.genre, s.year, s.artworkURL, s.addedAt, s.lastPlayedAt, s.editedFields,
                      s.metadataLookedUp, s.credit, s.originalTabFileName, s.addedFrom));
    combine(seed, all(s.tabSourceURL, s.trickySections, s.playedBars, s.barCount, s.learnedAt, s.gotItAskedAt,
                      s.chordFixes, s.wordFixes, s.wordsRemoved, s.videoDuration));
    return seed;
}
