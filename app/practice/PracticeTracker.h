#pragma once
// Follows the playback of one song bar by bar while its song screen is open: which bars were played
// through, whether the whole song was just played cleanly at full speed, how often the loop was
// repeated and how fast, and which loops to offer as tricky spots. Also plans the count-in.
//
// Plain C++ on the main thread. The song screen feeds it every clock tick and writes some fields
// directly (bars, beats, openSections, played, runIsClean, lastAudio, current) at the moments it
// knows about: play starts and stops, tab times arriving, a new tab.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/notation/PlayedBar.h"
#include "app/practice/BarRange.h"
#include "core/Uuid.h"
#include "core/sync/TabTimeMap.h"
#include "shared/TrickySection.h"

namespace harmolade {

class PracticeTracker {
public:
    // Loop passes over one open section since the last hand-over, and their top rate.
    struct SectionLoops {
        int count = 0;
        float best = 0;
        bool operator==(const SectionLoops&) const = default;
    };
    // The count-in: clicks before playback starts, and the recording time between them.
    struct CountIn {
        int beats = 0;
        double interval = 0;
        bool operator==(const CountIn&) const = default;
    };
    // A closed range of tab times (seconds), lower end first.
    struct TabSpan {
        double lower = 0;
        double upper = 0;
    };

    std::vector<PlayedBar> bars;       // the tab's bars, ascending start, tab time
    std::vector<double> beats;         // the tab's beat times, ascending, tab time
    std::vector<TrickySection> openSections;
    std::function<void()> onPlayedThrough;            // a clean run reached the end of the song
    std::function<void(BarRange)> onSuggestTricky;    // a left loop is offered as a tricky spot
    std::set<int> played;                             // bar numbers, stored ones included
    std::set<int> newlyPlayed;                        // bar numbers added since the last hand-over
    std::map<Uuid, SectionLoops> sectionLoops;        // by open section id, since the last hand-over
    std::optional<double> lastAudio;                  // recording time of the previous tick
    std::optional<std::size_t> current;               // index into `bars`, not a bar number
    bool enteredNearStart = false;
    bool runIsClean = false;
    std::optional<BarRange> loopBars;                 // the player's loop as bar numbers
    int loopRestarts = 0;
    float loopTopRate = 0;
    std::set<BarRange> offered;                       // ranges offered while this tracker lives

    // One clock tick: whether the player loops, the recording time, its tab time, the player's
    // rate and the recording's length (0 while unknown). May call onPlayedThrough.
    void update(bool looping, double time, double tabTime, float rate, double duration);

    // The index into `bars` of the bar holding this tab time; a time in a gap belongs to the bar
    // before it. None outside all bars.
    std::optional<std::size_t> barIndex(double tabTime) const;

    // The count-in for playback starting at this recording time, or none when the beats give no
    // usable beat length.
    std::optional<CountIn> beatsPerBar(const TabTimeMap& map, double time) const;

    // The player's loop was set, changed (tab times) or cleared (none). May call onSuggestTricky.
    void loopChanged(std::optional<TabSpan> loop);

    // The player began a new pass of its loop at this rate.
    void loopRestarted(float rate);

private:
    std::optional<BarRange> barRange(TabSpan span) const;
    void suggestTricky(BarRange range);
};

}  // namespace harmolade
