#pragma once
// Beat and chord charts shared through the maker's server: a song's own analysis offered to other
// players, and the chart that others shared for a video. The account area supplies the client; the
// analysis queue decides what to offer and when. Main thread.

#include <optional>
#include <string>

#include <QFuture>
#include <QStringList>

#include "app/shell/Settings.h"
#include "core/analysis/SongAnalysis.h"
#include "shared/Song.h"

namespace harmolade {

namespace keys {
// One entry per chart the server accepted: the account's id, "#" and the chart's key. Only the
// client appends; it is never pruned.
inline const SettingKey<QStringList> videoChartsSent{"videoCharts.sent", {}};
}  // namespace keys

class VideoCharts {
public:
    virtual ~VideoCharts() = default;

    // The entry a chart key has in the sent list for the signed-in account: its id (upper case), "#"
    // and the key; nothing while nobody is signed in.
    virtual std::optional<std::string> sentKey(const std::string& key) const = 0;

    // The chart shared for the video; nothing when there is none or the request fails. The song's
    // artist, title and video duration go with it when both the artist and the duration are known.
    virtual QFuture<std::optional<SongAnalysis>> lookup(const std::string& videoID, const Song& song) = 0;

    // Upload the chart under the video, or under the song's artist and title. Each checks again that
    // somebody is signed in, the chart has beats and its entry is not yet in the sent list, and adds
    // the entry once the server accepted it. Failures are swallowed.
    virtual QFuture<void> shareVideo(const std::string& videoID, const SongAnalysis& chart, double duration) = 0;
    virtual QFuture<void> shareSong(const Song& song, const SongAnalysis& chart, double duration) = 0;

protected:
    VideoCharts() = default;
    VideoCharts(const VideoCharts&) = default;
    VideoCharts& operator=(const VideoCharts&) = default;
};

}  // namespace harmolade
