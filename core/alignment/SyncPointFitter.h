#pragma once
// Places automatic sync points every few tab beats around one anchor (a recording time known to
// match a tab time): beats are counted outward from the anchor on the tab's grid and on the
// recording's detected beats, each chosen beat's recording time is predicted from that count, and a
// quarter beat around the prediction is searched for the time at which the stems' onset envelopes
// best match the tab's notes. Pure functions; any thread.

#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/sync/SyncPoint.h"

namespace harmolade::SyncPointFitter {

// Part name → onset times in tab seconds.
using PartOnsets = std::map<std::string, std::vector<double>>;
// Part name → onset envelope of the recording, 100 frames per second.
using PartEnvelopes = std::map<std::string, std::vector<float>>;

// Automatic points (bar absent) at every `every`-th tab beat counted from the anchor's beat, within
// [tabFrom, tabThrough] and where the counted recording beat exists, in ascending tab time; the
// anchor's own beat is left out. Empty with fewer than 2 tab beats or 5 recording beats.
std::vector<SyncPoint> fit(std::span<const double> tabBeats, const PartOnsets& onsets, const PartEnvelopes& flux,
                           std::span<const double> audioBeats, double anchorAudio, double anchorTab,
                           double tabFrom, double tabThrough, int every);

// The fractional index of `time` on a grid of at least 2 beats, extrapolated with the first and
// last gaps outside it.
double beatPosition(double time, std::span<const double> beats);
// The index of the beat nearest to `time` (the lower on a tie); 0 for an empty grid.
std::size_t nearestBeat(double time, std::span<const double> beats);
// The median of the (up to 8) beat gaps around the beat nearest to `time`, the upper middle one for
// an even count; 0.5 s without any gap.
double localBeatInterval(std::span<const double> beats, double time);
// Moves the recording time of a point whose offset (tab − recording) sticks out from both linear
// extrapolations and from the mean of its neighbours by more than `tolerance`. The first and last
// two points stay; lists under 5 points are returned unchanged.
std::vector<SyncPoint> repairOutliers(std::vector<SyncPoint> points, double tolerance);

}  // namespace harmolade::SyncPointFitter
