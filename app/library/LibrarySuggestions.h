#pragma once
// "Songs to learn": songs the maker's server suggests from the user's listening, each with a recording
// and a tab other players use. They are fetched while an account is signed in and the music library is
// linked; the library shows at most five that it does not hold yet, and a picked one is remembered with
// its tab and searched for in the find-a-song sheet. Main thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>
#include <QObject>

#include "app/shell/Catalog.h"
#include "shared/Song.h"

namespace harmolade {

class Analytics;

// What the suggestions need of the account area.
struct SuggestionServices {
    std::function<bool()> signedIn;
    // "listening.appleMusicLinked": the user linked the music library for suggestions.
    std::function<bool()> musicLibraryLinked;
    // The server's suggestions; an empty list for every failure. None: nothing is fetched.
    std::function<QFuture<std::vector<Catalog::Suggestion>>()> fetch;
    // The key that tells one song written in different forms.
    std::function<std::string(const std::optional<std::string>& artist, const std::string& title)> matchKey;
    // Keeps a picked suggestion's tab for a day, to offer it when the song arrives.
    std::function<void(const Catalog::Suggestion&)> remember;
};

class LibrarySuggestions : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kShown = 5;

    LibrarySuggestions(SuggestionServices services, Analytics& analytics, QObject* parent = nullptr);

    // In the server's order.
    const std::vector<Catalog::Suggestion>& suggestions() const { return suggestions_; }

    // Fetches again while signed in and linked, else empties the list. Loads started close together
    // each run to their end; the last to finish sets the list.
    void load();

    // The suggestions of songs the library does not hold, at most five, in order.
    std::vector<Catalog::Suggestion> visible(const std::vector<Song>& songs) const;

    // A suggestion was picked: reported and remembered. The caller opens the find-a-song sheet.
    void tapped(const Catalog::Suggestion& suggestion);

signals:
    void changed();

private:
    void fetched(std::vector<Catalog::Suggestion> list);
    void set(std::vector<Catalog::Suggestion> list);

    SuggestionServices services_;
    Analytics& analytics_;
    std::vector<Catalog::Suggestion> suggestions_;
};

}  // namespace harmolade
