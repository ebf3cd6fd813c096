#pragma once
// Whole-file reads, and whole-file writes that never leave a half-written file: a temporary file in
// the same folder, synced, then renamed over the target.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/Result.h"

namespace harmolade {

Result<std::string> readWholeFile(const std::filesystem::path& path);

// Fails when the folder is missing; the old file, if any, stays until the new one is complete.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace harmolade
