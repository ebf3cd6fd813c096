#pragma once
// Writes a folder as Apple Archive entries with the fields TYP, PAT, MOD, MTM and DAT.

#include <filesystem>

#include "shared/archive/ByteStream.h"

namespace harmolade::archive {

// One entry for the folder itself (empty path), then one for every directory and regular file below it, with
// paths relative to it, in byte order of their names and each directory before its contents. Other kinds
// of files are left out; symbolic links are not followed. File data is streamed, never held whole.
Result<void> writeDirectoryContents(const std::filesystem::path& folder, ByteSink& out);

}  // namespace harmolade::archive
