#pragma once
// How loud each instrument is in a recording: the share of each stem in the sum of the stems' RMS
// levels. To cost a small part of a pass over the stems, one second in every ten is read and every
// fourth frame of it is counted. Blocks while it reads; run it off the main thread.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace harmolade {

// Stem name → its share; the shares add up to 1. A stem that cannot be opened or has nothing to read
// gets no share, a stem cut short counts what could be read, and all silence gives an empty map.
std::map<std::string, float> instrumentLevels(const std::map<std::string, std::filesystem::path>& stems);

// The RMS level of one stem file over the sampled seconds; nothing when it gives no samples.
std::optional<float> stemLevel(const std::filesystem::path& stem);

}  // namespace harmolade
