#pragma once
// The tab track the song screen treats as the user's: the first track the page shows, else the first
// of the song's chosen tracks; and what the tuner and the pitch menu make of its tuning.

#include <optional>
#include <vector>

#include <QString>

#include "app/notation/TrackInfo.h"

namespace harmolade {

// The current track's index, or -1: the first track the page shows, else the first of the song's chosen
// tracks that the tab has (a stored choice may name a track the tab lacks), else the tab's first track.
// Before the tab's tracks are known the stored choice stands as it is.
int currentTrackIndex(const std::vector<int>& shownTracks, const std::optional<std::vector<int>>& visibleTracks,
                      const std::vector<TrackInfo>& tracks);

// The track with that index; none for -1 or an index no track has.
const TrackInfo* trackWithIndex(const std::vector<TrackInfo>& tracks, int index);

// The half steps that bring the recording to where the track plays in standard tuning (a track a half
// step down gives +1); none without a track or without a uniform shift of its strings.
std::optional<int> standardTuningShift(const TrackInfo* track);

struct TunerTuning {
    std::vector<int> notes;  // MIDI notes, lowest string first
    QString name;
    bool operator==(const TunerTuning&) const = default;
};

// The track's tuning (standard guitar tuning without a track or a tuning) as the tuner shows it,
// lowest string first, raised by the player's transposition.
TunerTuning tunerTuning(const TrackInfo* track, int semitones);

}  // namespace harmolade
