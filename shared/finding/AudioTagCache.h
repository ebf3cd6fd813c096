#pragma once
// The tags of audio files read during a run, kept by path and used again while the file's size and
// modification time stay the same. Shared by every search of the files on this computer; any thread.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/audio/AudioFileTags.h"

namespace harmolade {

class AudioTagCache {
public:
    // The file's tags (nothing when it cannot be opened), read unless kept for this size and time.
    std::optional<AudioFileTags> tags(const std::filesystem::path& file, std::uintmax_t size,
                                      std::filesystem::file_time_type modified);

    std::size_t size() const;

private:
    struct Entry {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        std::optional<AudioFileTags> tags;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace harmolade
