#pragma once
// A song screen on a song long enough to loop and switch around in, for the transport's tests: a
// 50 s recording and four 50 s stems at 8 kHz, tabOffset 0.5 (tab time = recording time + 0.5),
// and the tab's bars as the page reports them once a tab has loaded.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QStringList>

#include "app/notation/PlayedBar.h"
#include "app/practice/PracticeTracker.h"
#include "app/song/transport/SongTransport.h"
#include "tests/app/song/SongScreenScene.h"

namespace harmolade::test {

class TransportScene : public SongScreenScene {
public:
    static constexpr double kLongSeconds = 50;

    // The fixture song (changed by `adjust`) with the long recording and stems in place of its own.
    Song addLongSong(const std::function<void(Song&)>& adjust = {},
                     const std::vector<std::string>& stems = {"bass", "drums", "other", "vocals"});
    // Opens the song with these bars in the practice tracker.
    std::unique_ptr<SongScreen> openWithBars(const Song& song, std::vector<PlayedBar> bars);

    // Bars 0–7, 2 s each, with bars 4 and 5 played twice: 0 1 2 3 4 5 4 5 6 7, tab 0–20 s.
    static std::vector<PlayedBar> repeatedBars();

    // The page loads a tab of `barCount` bars of 2 s and answers the bar, beat and section questions:
    // an intro at bar 0, a verse from bar 2, then a chorus or a verse every 8 bars. For a screen
    // opened without bars in its tracker.
    void loadTabWithSections(int barCount = 4);

    // The page's scripts since the last call (or since the screen was made).
    QStringList newScripts();

private:
    qsizetype seen_ = 0;
    const FakePageHost* seenPage_ = nullptr;
};

}  // namespace harmolade::test
