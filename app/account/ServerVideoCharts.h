#pragma once
// Beat and chord charts shared through the maker's server: the chart somebody shared for a video
// (looked up without a session token), and this computer's own analyses offered once per account and
// analysis version, by video and by artist and title. An upload the server accepted is remembered in
// "videoCharts.sent"; one that failed is tried again at the next offer. Main thread.

#include <optional>
#include <string>

#include <QObject>

#include "app/shell/VideoCharts.h"
#include "core/JsonCoding.h"

namespace harmolade {

class AccountStore;

class ServerVideoCharts final : public QObject, public VideoCharts {
    Q_OBJECT
public:
    ServerVideoCharts(AccountStore& account, Settings& settings, QObject* parent = nullptr);

    std::optional<std::string> sentKey(const std::string& key) const override;
    QFuture<std::optional<SongAnalysis>> lookup(const std::string& videoID, const Song& song) override;
    QFuture<void> shareVideo(const std::string& videoID, const SongAnalysis& chart, double duration) override;
    QFuture<void> shareSong(const Song& song, const SongAnalysis& chart, double duration) override;

    // Appends an entry to the sent list.
    void remember(const std::string& sentKey);

private:
    // Uploads unless the entry is already sent, the chart has no beats or nobody is signed in; the
    // entry is remembered once the server accepted it.
    QFuture<void> share(const std::string& key, const QString& path, const json::OrderedJson& body,
                        const SongAnalysis& chart);
    bool isSent(const std::string& sentKey) const;

    AccountStore& account_;
    Settings& settings_;
};

// A video id that can stand as one segment of a path: not empty, not "." or "..".
bool isUsableVideoID(const std::string& videoID);

// The chart as it is sent: artist and title (when given), duration, then the analysis's fields.
json::OrderedJson chartBody(const SongAnalysis& chart, double duration, const std::optional<std::string>& artist,
                            const std::optional<std::string>& title);
// The chart in a lookup's answer: nothing for a missing or null "chart". Throws json::JsonDecodeError
// when the chart lacks a field.
std::optional<SongAnalysis> chartFromReply(const json::Json& reply);

}  // namespace harmolade
