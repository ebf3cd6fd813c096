#pragma once
// Links to videos of the video service, and the tidying of a video's author into an artist.

#include <optional>
#include <string>

namespace harmolade::YouTubeLink {

// The author (channel) name without the service's decorations (" - Topic", "VEVO", " Official",
// "Official"), trimmed; nothing when nothing is left.
std::optional<std::string> cleanedArtist(const std::optional<std::string>& author);

// The artist to store for a video song of this title and author.
std::optional<std::string> cleanedArtistAndTitle(const std::string& title, const std::optional<std::string>& author);

}  // namespace harmolade::YouTubeLink
