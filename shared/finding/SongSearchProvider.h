#pragma once
// One source that the song finder searches: the library, the music library, a media server, the
// files on this computer. Each gets a section of its own.

#include <memory>
#include <stop_token>
#include <variant>
#include <vector>

#include <QFuture>
#include <QString>

#include "shared/finding/FoundSong.h"

namespace harmolade {

// A provider's failure: the sentence its section shows. It never stops the other sources.
struct SearchFailure {
    QString text;
    bool operator==(const SearchFailure&) const = default;
};

// What a provider's search ends with: its hits in its own order (maybe none), or its failure.
using SearchAnswer = std::variant<std::vector<FoundSong>, SearchFailure>;

class SongSearchProvider {
public:
    virtual ~SongSearchProvider() = default;

    // Names the provider within one search (the providers of a search have distinct ids) and becomes
    // its section's id.
    virtual QString id() const = 0;
    // The heading of its section.
    virtual QString name() const = 0;
    // The symbol shown beside the heading ("server.rack").
    virtual QString symbol() const = 0;

    // Searches for `text`, already trimmed. Called on a thread of the global pool; a provider that
    // needs another thread (a network manager's) moves there itself. It should end soon after `stop`
    // is requested; what it answers then is dropped. It bounds its own time.
    virtual QFuture<SearchAnswer> find(const QString& text, std::stop_token stop) const = 0;
};

// Providers hold everything they need to search (copies, shared clients) and may outlive the view
// that made them while their search runs.
using SongSearchProviders = std::vector<std::shared_ptr<const SongSearchProvider>>;

}  // namespace harmolade
