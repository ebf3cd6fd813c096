#pragma once
// The suggestions the user picked in the last 24 hours, each with its tab, so that a song added from a
// suggestion is offered that tab at once, before the server has heard of the song. Kept across
// launches under "suggestedTabs", oldest first. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "app/shell/Catalog.h"
#include "app/shell/Settings.h"
#include "core/Date.h"
#include "core/JsonCoding.h"

namespace harmolade {

class Scheduler;

namespace keys {
// The JSON array of SuggestedTabs::Entry, oldest first.
inline const SettingKey<QByteArray> suggestedTabs{"suggestedTabs", {}};
}  // namespace keys

class SuggestedTabs {
public:
    // One picked suggestion.
    struct Entry {
        std::string match;  // matchKey() of the suggestion's artist and title
        std::string url;    // its tab page
        std::int64_t players = 0;
        Date at;  // when it was picked

        bool operator==(const Entry&) const = default;
    };

    // How long a picked suggestion's tab is offered.
    static constexpr double kFreshSeconds = 86400;

    SuggestedTabs(Settings& settings, const Scheduler& clock);

    // The tab of the newest fresh entry for the song's names, which leaves the store; nothing (and the
    // store untouched) when none is fresh.
    std::optional<Catalog::RecommendedTab> take(const Song& song);

    // Stores the pick, now; entries no longer fresh are dropped on the way.
    void remember(const Catalog::Suggestion& suggestion);

    // What is stored; a value that does not decode is an empty list.
    std::vector<Entry> entries() const;

private:
    bool isFresh(const Entry& entry) const;
    void store(const std::vector<Entry>& entries);

    Settings& settings_;
    const Scheduler& clock_;
};

json::OrderedJson toJson(const SuggestedTabs::Entry& entry);
SuggestedTabs::Entry suggestedTabEntryFromJson(const json::Json& object);  // throws json::JsonDecodeError

}  // namespace harmolade
