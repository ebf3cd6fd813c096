/*
 * Builds two network presets that differ only in their source lists, each made once on first use
 * and returned by reference.
 */
#include "core/separation/HTDemucsConfiguration.h"

namespace harmolade {

namespace {

HTDemucsConfiguration withSources(std::vector<std::string> sources) {
    // Filled by position in the order of the struct's members. These numbers give 2048 bins and
    // 336 frames, 343980 / 1024 rounded up.
    return HTDemucsConfiguration{44100, 2, 343980, 1024, 4096, std::move(sources)};
}

}  // namespace

const HTDemucsConfiguration& HTDemucsConfiguration::fourStems() {
    static const HTDemucsConfiguration configuration = withSources({"drums", "bass", "other", "vocals"});
    return configuration;
}

const HTDemucsConfiguration& HTDemucsConfiguration::sixStems() {
    static const HTDemucsConfiguration configuration =
        withSources({"drums", "bass", "other", "vocals", "guitar", "piano"});
    return configuration;
}

}  // namespace harmolade
