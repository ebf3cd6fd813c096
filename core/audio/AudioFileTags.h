#pragma once
// The tags and length of an audio file, read with FFmpeg without decoding more than it must.

#include <filesystem>
#include <optional>
#include <string>

namespace harmolade {

struct AudioFileTags {
    // As the file states them (UTF-8); a blank tag counts as none.
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    // The length of its audio in seconds, at its own sample rate: as the container states it, else
    // decoded and counted. Nothing when it holds no decodable audio.
    std::optional<double> duration;

    bool operator==(const AudioFileTags&) const = default;
};

// Nothing when the file cannot be opened as media at all.
std::optional<AudioFileTags> readAudioFileTags(const std::filesystem::path& file);

}  // namespace harmolade
