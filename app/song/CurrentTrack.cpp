/*
 * Picks the track treated as the user's and derives from its tuning what the tuner and the pitch
 * menu need. currentTrackIndex() gives an index, trackWithIndex() turns it into a record or null,
 * and the two tuning functions accept that null.
 */
#include "app/song/CurrentTrack.h"

#include <algorithm>

#include "core/music/Tuning.h"
#include "core/music/TuningName.h"

namespace harmolade {

int currentTrackIndex(const std::vector<int>& shownTracks, const std::optional<std::vector<int>>& visibleTracks,
                      const std::vector<TrackInfo>& tracks) {
    if (!shownTracks.empty()) return shownTracks.front();
    if (!visibleTracks || visibleTracks->empty()) return -1;
    if (tracks.empty()) return visibleTracks->front();
    for (const int index : *visibleTracks)
        if (trackWithIndex(tracks, index)) return index;
    return tracks.front().id;
}

// The pointer leads into the caller's vector and holds only until that vector changes.
const TrackInfo* trackWithIndex(const std::vector<TrackInfo>& tracks, int index) {
    if (index < 0) return nullptr;
    const auto found = std::find_if(tracks.begin(), tracks.end(), [index](const TrackInfo& t) { return t.id == index; });
    return found == tracks.end() ? nullptr : &*found;
}

std::optional<int> standardTuningShift(const TrackInfo* track) {
    if (!track) return std::nullopt;
    const auto offset = uniformTuningOffset(track->tuning);
    if (!offset) return std::nullopt;
    return -*offset;
}

TunerTuning tunerTuning(const TrackInfo* track, int semitones) {
    static const std::vector<int> standard{64, 59, 55, 50, 45, 40};
    const std::vector<int>& highFirst = track && !track->tuning.empty() ? track->tuning : standard;
    TunerTuning tuning;
    // Without a track and with 2 semitones, 64, 59, 55, 50, 45, 40 becomes 42, 47, 52, 57, 61, 66.
    // The name is taken after the shift, so it describes the raised notes.
    tuning.notes.assign(highFirst.rbegin(), highFirst.rend());
    for (int& note : tuning.notes) note += semitones;
    tuning.name = QString::fromStdString(tuningName(tuning.notes));
    return tuning;
}

}  // namespace harmolade
