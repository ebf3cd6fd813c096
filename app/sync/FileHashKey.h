#pragma once
// The key of the file hash cache: "<file name>|<size>|<modification time>|<folder name>". The time is
// seconds since 1970 as the shortest decimal that reads back as the same double, with ".0" on a
// whole number, so keys written by another device for the same file agree.

#include <cstdint>
#include <filesystem>
#include <optional>

#include <QString>

namespace harmolade {

QString fileHashKey(const QString& fileName, std::uint64_t size, double modified, const QString& folderName);

// The shortest round-trip decimal of `seconds`; ".0" appended to a whole number.
QString shortestSeconds(double seconds);

// The cache key of a file on disk; nothing when its size or modification time cannot be read.
std::optional<QString> fileHashKey(const std::filesystem::path& file);

}  // namespace harmolade
