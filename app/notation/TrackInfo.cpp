/*
 * Turns one track object of the page's message into a TrackInfo, where only the index is required
 * and the other fields fall back to defaults.
 */
#include "app/notation/TrackInfo.h"

#include "app/notation/PageValues.h"

namespace harmolade {

std::optional<TrackInfo> TrackInfo::fromPage(const json::Json& object) {
    const auto index = page::integer(page::member(object, "index"));
    if (!index) return std::nullopt;
    TrackInfo track;
    track.id = *index;
    // An unnamed track with index 0 becomes "Track 1".
    track.name = page::text(page::member(object, "name")).value_or(QStringLiteral("Track %1").arg(*index + 1));
    track.isPercussion = page::boolean(page::member(object, "isPercussion")).value_or(false);
    track.tuning = page::integers(page::member(object, "tuning")).value_or(std::vector<int>{});
    track.program = page::integer(page::member(object, "program"));
    return track;
}

}  // namespace harmolade
