/*
 * Keeps the picked tabs as one JSON array in the settings and holds no copy in memory: take() and
 * remember() each decode the list, change it and write it back whole. Stale entries are skipped by
 * take() and stay stored until remember() next rewrites the list.
 */
#include "app/account/SuggestedTabs.h"

#include <string_view>

#include "app/account/MatchKey.h"
#include "app/shell/Scheduler.h"

namespace harmolade {

json::OrderedJson toJson(const SuggestedTabs::Entry& entry) {
    return json::OrderedJson{
        {"match", entry.match}, {"url", entry.url}, {"players", entry.players}, {"at", entry.at.sinceReferenceDate}};
}

SuggestedTabs::Entry suggestedTabEntryFromJson(const json::Json& object) {
    json::requireObject(object, "suggested tab");
    return {json::toText(json::required(object, "match"), "match"), json::toText(json::required(object, "url"), "url"),
            json::toInteger(json::required(object, "players"), "players"), json::toDate(json::required(object, "at"), "at")};
}

SuggestedTabs::SuggestedTabs(Settings& settings, const Scheduler& clock) : settings_(settings), clock_(clock) {}

std::vector<SuggestedTabs::Entry> SuggestedTabs::entries() const {
    const QByteArray stored = settings_.value(keys::suggestedTabs);
    if (stored.isEmpty()) return {};
    // One entry that does not decode empties the whole result, and the next remember() then
    // overwrites what was stored.
    try {
        const json::Json list = json::parse(std::string_view(stored.constData(), static_cast<std::size_t>(stored.size())));
        if (!list.is_array()) return {};
        std::vector<Entry> entries;
        for (const json::Json& item : list) entries.push_back(suggestedTabEntryFromJson(item));
        return entries;
    } catch (const json::JsonDecodeError&) {
        return {};
    }
}

// An entry exactly 86400 seconds old is no longer fresh; one dated ahead of the clock, after the
// clock was set back, still is.
bool SuggestedTabs::isFresh(const Entry& entry) const {
    return clock_.now().sinceReferenceDate - entry.at.sinceReferenceDate < kFreshSeconds;
}

std::optional<Catalog::RecommendedTab> SuggestedTabs::take(const Song& song) {
    const std::string key = matchKey(song.artist, song.title);
    std::vector<Entry> stored = entries();
    // Walks from the newest end. If a song was picked twice, the later pick is taken and the
    // earlier one stays for another call.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
        if (it->match != key || !isFresh(*it)) continue;
        Catalog::RecommendedTab tab{it->url, it->players, std::nullopt};
        // A reverse iterator's base() lies one past its element: with it on the last of three
        // entries, it.base() is the end and next(it).base() is index 2. The tab was copied out
        // above because this erases its entry.
        stored.erase(std::next(it).base());
        store(stored);
        return tab;
    }
    return std::nullopt;
}

void SuggestedTabs::remember(const Catalog::Suggestion& suggestion) {
    std::vector<Entry> kept;
    for (Entry& entry : entries())
        if (isFresh(entry)) kept.push_back(std::move(entry));
    kept.push_back({matchKey(suggestion.artist, suggestion.title), suggestion.tabUrl, suggestion.players, clock_.now()});
    store(kept);
}

void SuggestedTabs::store(const std::vector<Entry>& entries) {
    json::OrderedJson list = json::OrderedJson::array();
    for (const Entry& entry : entries) list.push_back(toJson(entry));
    // If the list cannot be encoded the key is removed, so an entry just taken does not come back
    // from the old value.
    if (const auto text = json::encodeJson(list))
        settings_.setValue(keys::suggestedTabs, QByteArray::fromStdString(*text));
    else
        settings_.remove(keys::suggestedTabs);
}

}  // namespace harmolade
