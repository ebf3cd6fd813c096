#pragma once

#include <string>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"

namespace harmolade::engine {

// BLAKE3 of a file, as hex.
//
// Reads the whole file on the caller's thread and returns its digest as 64 lower-case hexadecimal
// digits. A file that can't be opened or read (missing, a folder, …) gives Failed with the system's
// text. The same routine checks every file that is sent and every file that arrives.
Expected<std::string, SyncError> hash_file(const std::string& path);

}  // namespace harmolade::engine
