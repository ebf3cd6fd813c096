#pragma once
// The one place that builds the application's folders. Nothing else hard-codes them.

#include <filesystem>
#include <string>

#include "core/Result.h"

namespace harmolade::paths {

std::filesystem::path dataRoot();   // $XDG_DATA_HOME/Harmolade
std::filesystem::path songsRoot();  // dataRoot()/Songs
std::filesystem::path modelsFolder();  // dataRoot()/Models: network files the user brings
std::filesystem::path cacheRoot();  // $XDG_CACHE_HOME/Harmolade
std::filesystem::path configRoot(); // $XDG_CONFIG_HOME/Harmolade
std::filesystem::path settingsFile(); // configRoot()/Harmolade.conf
// Records of our files being written in the user's own folders (shared/StaleFiles.h).
std::filesystem::path unfinishedFileRecords(); // cacheRoot()/Unfinished

// A private per-user temporary folder (mode 0700, under the cache root), created on demand.
// Used instead of the shared system temporary folder, so no other user can predict or read our files.
Result<std::filesystem::path> privateTemporaryFolder();

// Files that need a real path (model files, tutorial audio): from HARMOLADE_RESOURCES, else
// ../share/harmolade beside the executable, else the source tree's resources/.
std::filesystem::path resourceFolder();

// A path as the user reads it: inside the home folder written from "~" ("~/.local/share/…").
std::string shownPath(const std::filesystem::path& path);

}  // namespace harmolade::paths
