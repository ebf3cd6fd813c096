#include "shared/finding/AudioTagCache.h"

namespace harmolade {

std::optional<AudioFileTags> AudioTagCache::tags(const std::filesystem::path& file, std::uintmax_t size,
                                                 std::filesystem::file_time_type modified) {
    {
        std::lock_guard lock(mutex_);
        if (const auto kept = entries_.find(file.native());
            kept != entries_.end() && kept->second.size == size && kept->second.modified == modified)
            return kept->second.tags;
    }
    // Read without the lock: another search may read the same file meanwhile, which costs only time.
    std::optional<AudioFileTags> read = readAudioFileTags(file);
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(file.native(), Entry{size, modified, read});
    return read;
}

std::size_t AudioTagCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace harmolade
