/*
 * Appends each written stretch to the growing array of its stem and channel, so successive writes
 * join up in call order.
 */
#include "core/separation/InMemoryStemSink.h"

#include "core/Precondition.h"

namespace harmolade {

InMemoryStemSink::InMemoryStemSink(std::int64_t stemCount, std::int64_t channelCount)
    : stems_(static_cast<std::size_t>(stemCount), std::vector<std::vector<float>>(static_cast<std::size_t>(channelCount))) {}

Result<void> InMemoryStemSink::write(const std::vector<std::vector<float>>& stems, std::int64_t count) {
    // An empty stretch succeeds before the entries are checked.
    if (count <= 0) return {};
    HARMOLADE_PRECONDITION(stems.size() <= stems_.size());
    // Stems beyond the incoming entries get nothing and stay shorter than the others.
    for (std::size_t i = 0; i < stems.size(); ++i) {
        auto& channels = stems_[i];
        HARMOLADE_PRECONDITION(stems[i].size() >= channels.size() * static_cast<std::size_t>(count));
        for (std::size_t c = 0; c < channels.size(); ++c) {
            // Incoming channels are count floats apart, whatever length the stored arrays have
            // reached.
            const auto from = stems[i].begin() + static_cast<std::ptrdiff_t>(c) * count;
            channels[c].insert(channels[c].end(), from, from + count);
        }
    }
    return {};
}

}  // namespace harmolade
