// JSON coding of the song backup record: compact, absent values left out, unknown keys ignored.

#include <stdexcept>

#include "app/shell/Backup.h"

namespace harmolade {

namespace {

using json::Json;
using json::OrderedJson;

template <class T, class Decode>
std::vector<T> toList(const Json& value, std::string_view key, Decode decode) {
    if (!value.is_array()) throw json::JsonDecodeError("\"" + std::string(key) + "\": expected an array");
    std::vector<T> list;
    list.reserve(value.size());
    for (const auto& element : value) list.push_back(decode(element));
    return list;
}

template <class T, class Decode>
std::optional<std::vector<T>> optionalList(const Json& object, std::string_view key, Decode decode) {
    const Json* member = json::optional(object, key);
    if (!member) return std::nullopt;
    return toList<T>(*member, key, decode);
}

template <class T>
OrderedJson toArray(const std::vector<T>& list) {
    OrderedJson array = OrderedJson::array();
    for (const auto& element : list) {
        if constexpr (std::is_arithmetic_v<T>) {
            array.push_back(element);
        } else {
            array.push_back(toJson(element));
        }
    }
    return array;
}

}  // namespace

OrderedJson toJson(const Backup::Record& r) {
    OrderedJson o = OrderedJson::object();
    o["title"] = r.title;
    if (r.artist) o["artist"] = *r.artist;
    o["tabHash"] = r.tabHash;
    o["tabOffset"] = r.tabOffset;
    if (r.offsetSource) o["offsetSource"] = std::string(toString(*r.offsetSource));
    o["syncPoints"] = toArray(r.syncPoints);
    if (r.visibleTracks) o["visibleTracks"] = toArray(*r.visibleTracks);
    if (r.trickySections) o["trickySections"] = toArray(*r.trickySections);
    if (r.playedBars) o["playedBars"] = toArray(*r.playedBars);
    if (r.barCount) o["barCount"] = *r.barCount;
    if (r.learnedAt) o["learnedAt"] = r.learnedAt->sinceReferenceDate;
    if (r.gotItAskedAt) o["gotItAskedAt"] = r.gotItAskedAt->sinceReferenceDate;
    o["savedAt"] = r.savedAt.sinceReferenceDate;
    return o;
}

Backup::Record backupRecordFromJson(const Json& o) {
    using namespace json;
    requireObject(o, "backup record");
    const auto toIntElement = [](std::string_view key) { return [key](const Json& v) { return toInt(v, key); }; };
    Backup::Record r;
    r.title = toText(required(o, "title"), "title");
    r.artist = optionalValue<std::string>(o, "artist", toText);
    r.tabHash = toText(required(o, "tabHash"), "tabHash");
    r.tabOffset = toDouble(required(o, "tabOffset"), "tabOffset");
    r.offsetSource = optionalValue<Song::OffsetSource>(o, "offsetSource", [](const Json& v, std::string_view key) {
        auto parsed = offsetSourceFromString(toText(v, key));
        if (!parsed) throw JsonDecodeError("\"offsetSource\": unknown value");
        return *parsed;
    });
    r.syncPoints = toList<SyncPoint>(required(o, "syncPoints"), "syncPoints", syncPointFromJson);
    r.visibleTracks = optionalList<int>(o, "visibleTracks", toIntElement("visibleTracks"));
    r.trickySections = optionalList<TrickySection>(o, "trickySections", trickySectionFromJson);
    r.playedBars = optionalList<int>(o, "playedBars", toIntElement("playedBars"));
    r.barCount = optionalValue<int>(o, "barCount", toInt);
    r.learnedAt = optionalValue<Date>(o, "learnedAt", toDate);
    r.gotItAskedAt = optionalValue<Date>(o, "gotItAskedAt", toDate);
    r.savedAt = toDate(required(o, "savedAt"), "savedAt");
    return r;
}

Result<Backup::Record> decodeBackupRecord(std::string_view text) {
    try {
        return backupRecordFromJson(json::parse(text));
    } catch (const json::JsonDecodeError& e) {
        return makeError("Backup", std::string("The backup record could not be read: ") + e.what());
    } catch (const nlohmann::json::exception& e) {
        return makeError("Backup", std::string("The backup record could not be read: ") + e.what());
    }
}

}  // namespace harmolade
