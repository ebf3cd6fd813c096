#pragma once
// Repairs the beat network's grid: fills gaps where beats were missed with evenly spaced beats, and
// chooses downbeats among the beats so that they form a regular metre that follows the network's
// downbeats where it can. Pure functions; any thread.

#include <span>
#include <vector>

namespace harmolade::Bars {

// Cuts every interval that is more than `factor` times the median of its neighbours (up to `window`
// input intervals on each side) into round(interval / median) equal parts, halves to even. Existing
// beats stay as they are. Fewer than 4 beats come back unchanged. The analysis uses window 8 and
// factor 1.6.
std::vector<double> fillGaps(std::span<const double> beats, int window, double factor);

// The beats that begin a bar. Beats within 0.1 ms of a candidate are marked; a Viterbi pass over the
// positions in a bar of beatsPerBar() beats (bars of one or two beats more allowed at a cost) puts
// marked beats on downbeats where the metre allows. Fewer than 4 beats give the candidates unchanged.
std::vector<double> downbeats(std::span<const double> beats, std::span<const double> candidates);

// The most common distance of 2 to 7 beats between consecutive marked beats (the smaller on a tie);
// 2 only when it is more than twice as common as 4, which it is otherwise taken for; 4 when there is
// no such distance.
int beatsPerBar(std::span<const int> downbeatIndices);

// Of a non-empty list: the middle value, or the mean of the two middle values.
double median(std::span<const double> values);

}  // namespace harmolade::Bars
