#pragma once
// The song catalogue on the maker's server, while a user is signed in: the reports that feed it (songs,
// recordings with their instruments' levels, tabs, removals), the tab it recommends for a song, the
// songs it suggests from the listening taste, and the player's profile. Reports are fire-and-forget:
// never awaited, never retried, every failure dropped. Main thread; instrument levels are computed on
// the thread pool.

#include <optional>
#include <string>

#include <QObject>

#include "app/shell/Catalog.h"

namespace harmolade {

class AccountStore;
class ListeningTaste;

class ServerCatalog final : public QObject, public Catalog {
    Q_OBJECT
public:
    ServerCatalog(AccountStore& account, ListeningTaste& listening, QObject* parent = nullptr);

    void postJson(const std::string& path, const json::OrderedJson& body) override;

    // "/v1/catalog/recording" at once, then "/v1/catalog/instruments" once the levels are known and
    // not all silence.
    void reportRecording(const Song& song, const std::map<std::string, std::filesystem::path>& stems,
                         std::optional<double> duration) override;

    QFuture<std::optional<RecommendedTab>> recommendedTab(const Song& song) override;
    QFuture<std::vector<Suggestion>> suggestions() override;

    // "PUT /v1/profile" with the instrument and, when chosen, the guitar style. Not awaited.
    void pushProfile(const std::string& instrument, const std::optional<std::string>& guitarStyle);

private:
    // The session token while a user is signed in.
    std::optional<QString> token() const;

    AccountStore& account_;
    ListeningTaste& listening_;
};

// The body of a recording report; "duration" only when known.
json::OrderedJson recordingReport(const CatalogSongRef& ref, const std::string& source, std::optional<double> duration);
// The body of an instruments report: each level as its float's shortest decimal text.
json::OrderedJson instrumentsReport(const CatalogSongRef& ref, const std::map<std::string, float>& levels);
// The player's profile; "guitarStyle" only when given.
json::OrderedJson profileBody(const std::string& instrument, const std::optional<std::string>& guitarStyle);

}  // namespace harmolade
