/*
 * Keeps the server's list of suggested songs and narrows it to those the library lacks. A load
 * either empties the list or fetches; a finished fetch is compared with the stored list for the
 * analytics event and then stored, and changed() goes out if the list differs. The filter runs
 * afresh against the songs passed in, so the stored list needs no update when the library changes.
 */
#include "app/library/LibrarySuggestions.h"

#include <unordered_set>

#include "app/account/Analytics.h"
#include "app/account/WhenFinished.h"
#include "app/account/MatchKey.h"

namespace harmolade {

namespace {

// The plain "artist|title" texts, to tell whether a fetched list is the one already shown.
std::vector<std::string> plainTexts(const std::vector<Catalog::Suggestion>& list) {
    std::vector<std::string> texts;
    texts.reserve(list.size());
    for (const auto& suggestion : list) texts.push_back(suggestion.artist + "|" + suggestion.title);
    return texts;
}

}  // namespace

LibrarySuggestions::LibrarySuggestions(SuggestionServices services, Analytics& analytics, QObject* parent)
    : QObject(parent), services_(std::move(services)), analytics_(analytics) {
    // visible() calls matchKey without testing it, so an empty function gets the default here.
    if (!services_.matchKey) services_.matchKey = matchKey;
}

void LibrarySuggestions::load() {
    const bool signedIn = services_.signedIn && services_.signedIn();
    const bool linked = services_.musicLibraryLinked && services_.musicLibraryLinked();
    if (!signedIn || !linked || !services_.fetch) {
        set({});
        return;
    }
    whenFinished(services_.fetch(), this, [this](const QFuture<std::vector<Catalog::Suggestion>>& future) {
        // A future that finishes without a result reads as an empty list.
        fetched(future.resultCount() > 0 ? future.result() : std::vector<Catalog::Suggestion>{});
    });
}

void LibrarySuggestions::fetched(std::vector<Catalog::Suggestion> list) {
    // Compared before set() replaces the list. The same artists and titles in the same order send
    // no second event, even when other fields differ.
    if (!list.empty() && plainTexts(list) != plainTexts(suggestions_))
        analytics_.capture(AnalyticsEvent::suggestionsShown,
                           {{"count", static_cast<std::int64_t>(list.size())}});
    set(std::move(list));
}

void LibrarySuggestions::set(std::vector<Catalog::Suggestion> list) {
    if (list == suggestions_) return;
    suggestions_ = std::move(list);
    emit changed();
}

std::vector<Catalog::Suggestion> LibrarySuggestions::visible(const std::vector<Song>& songs) const {
    std::vector<Catalog::Suggestion> shown;
    if (suggestions_.empty()) return shown;
    std::unordered_set<std::string> held;
    held.reserve(songs.size());
    for (const Song& song : songs) held.insert(services_.matchKey(song.artist, song.title));
    for (const auto& suggestion : suggestions_) {
        if (held.contains(services_.matchKey(suggestion.artist, suggestion.title))) continue;
        shown.push_back(suggestion);
        // The cap counts kept suggestions: of 8 with only the first 2 held, the third to seventh
        // are returned.
        if (shown.size() == kShown) break;
    }
    return shown;
}

void LibrarySuggestions::tapped(const Catalog::Suggestion& suggestion) {
    analytics_.capture(AnalyticsEvent::suggestionTapped,
                       {{"owned", suggestion.owned}, {"players", suggestion.players}});
    if (services_.remember) services_.remember(suggestion);
}

}  // namespace harmolade
