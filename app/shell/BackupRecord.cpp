// JSON coding of the song backup record: compact, absent values left out, unknown keys ignored.

#include "app/shell/Backup.h"
#include "core/JsonLists.h"

namespace harmolade {

namespace {

using json::Json;
using json::OrderedJson;
using json::optionalList;
using json::toArray;
using json::toList;
using json::toPlainArray;

}  // namespace

// The keys written without a condition (title, tabHash, tabOffset, syncPoints, savedAt) are the
// ones backupRecordFromJson() requires. Leaving out an empty syncPoints list, for instance, would
// make the record unreadable.
OrderedJson toJson(const Backup::Record& r) {
    OrderedJson o = OrderedJson::object();
    o["title"] = r.title;
    if (r.artist) o["artist"] = *r.artist;
    o["tabHash"] = r.tabHash;
    o["tabOffset"] = r.tabOffset;
    if (r.offsetSource) o["offsetSource"] = std::string(toString(*r.offsetSource));
    o["syncPoints"] = toArray(r.syncPoints);
    if (r.visibleTracks) o["visibleTracks"] = toPlainArray(*r.visibleTracks);
    if (r.trickySections) o["trickySections"] = toArray(*r.trickySections);
    if (r.playedBars) o["playedBars"] = toPlainArray(*r.playedBars);
    if (r.barCount) o["barCount"] = *r.barCount;
    // Dates go out as plain numbers counted from the reference date, not as text.
    if (r.learnedAt) o["learnedAt"] = r.learnedAt->sinceReferenceDate;
    if (r.gotItAskedAt) o["gotItAskedAt"] = r.gotItAskedAt->sinceReferenceDate;
    o["savedAt"] = r.savedAt.sinceReferenceDate;
    return o;
}

// A missing required key throws, so a partly filled record is never returned.
Backup::Record backupRecordFromJson(const Json& o) {
    using namespace json;
    requireObject(o, "backup record");
    // Adapts toInt, which also wants the key, to the one-argument reader passed to optionalList.
    // The inner lambda holds only a view of the key, so the key must outlive it, as the literal
    // used below does.
    const auto toIntElement = [](std::string_view key) { return [key](const Json& v) { return toInt(v, key); }; };
    Backup::Record r;
    r.title = toText(required(o, "title"), "title");
    r.artist = optionalValue<std::string>(o, "artist", toText);
    r.tabHash = toText(required(o, "tabHash"), "tabHash");
    r.tabOffset = toDouble(required(o, "tabOffset"), "tabOffset");
    r.offsetSource = optionalValue<Song::OffsetSource>(o, "offsetSource", [](const Json& v, std::string_view key) {
        auto parsed = offsetSourceFromString(toText(v, key));
        // An unknown word rejects the whole record instead of dropping this one field, so
        // restore() then leaves the song unchanged.
        if (!parsed) throw JsonDecodeError("\"offsetSource\": unknown value");
        return *parsed;
    });
    r.syncPoints = toList<SyncPoint>(required(o, "syncPoints"), "syncPoints", syncPointFromJson);
    r.visibleTracks = optionalList<int>(o, "visibleTracks", toIntElement("visibleTracks"));
    r.trickySections = optionalList<TrickySection>(o, "trickySections", trickySectionFromJson);
    // Order and duplicates are not checked here; apply() puts the bars into a set, which settles
    // both.
    r.playedBars = optionalList<std::int64_t>(o, "playedBars", [](const Json& v) { return toInteger(v, "playedBars"); });
    r.barCount = optionalValue<std::int64_t>(o, "barCount", toInteger);
    r.learnedAt = optionalValue<Date>(o, "learnedAt", toDate);
    r.gotItAskedAt = optionalValue<Date>(o, "gotItAskedAt", toDate);
    r.savedAt = toDate(required(o, "savedAt"), "savedAt");
    return r;
}

Result<Backup::Record> decodeBackupRecord(std::string_view text) {
    // Errors from this project's decoding and from the JSON library both become a Result error, so
    // restore() needs no try block of its own. Exceptions of other types pass through.
    try {
        return backupRecordFromJson(json::parse(text));
    } catch (const json::JsonDecodeError& e) {
        return makeError("Backup", std::string("The backup record could not be read: ") + e.what());
    } catch (const nlohmann::json::exception& e) {
        return makeError("Backup", std::string("The backup record could not be read: ") + e.what());
    }
}

}  // namespace harmolade
