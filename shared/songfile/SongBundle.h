#pragma once
// Song files: one prepared song (record, recording, tab and compressed stems) in a single file that moves
// between devices. The file is an Apple Archive compressed with LZFSE in 1 MiB blocks, holding
//   manifest.json, song.json, stems/<name>.m4a for each stem, the recording and, when there is one, the tab.
// The operations block their thread and share no state; each makes its own working folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "core/Result.h"
#include "shared/BundledSong.h"
#include "shared/songfile/SongBundleManifest.h"

class QThreadPool;

namespace harmolade::SongBundle {

inline constexpr const char* fileExtension = "harmolade";
inline constexpr std::int64_t formatVersion = 1;
inline constexpr int stemBitRate = 256000;

// The errors writer and reader share; their messages are the texts the user reads.
inline constexpr const char* kErrorDomain = "SongBundle";
enum class BundleErrorCode { archive = 1, unsupportedFormat = 2, missing = 3, stemsNotReady = 4, unusableName = 5 };
Error archiveError(const std::string& step);  // "Couldn't <step> the song file."
Error unsupportedFormat(std::int64_t format);  // "This song file needs a newer Harmolade (format <n>)."
Error missing(const std::string& name);        // "The song file is missing <name>."
Error stemsNotReady();                         // "This song isn't separated yet."
// The record names a recording or tab that would not be a plain file of the song's own folder.
Error unusableName();  // "The song file's record names a recording or tab that can't be used."

using Progress = std::function<void(double)>;

// The creator text: "Harmolade for Mac <version> (<build>)", each part "?" when unknown.
std::string createdBy(const std::optional<std::string>& version, const std::optional<std::string>& build);
// The creator text of this application: its version and the "buildNumber" property of the application object.
std::string createdBy();

// Writes the song's folder as a song file. The progress rises above 0 to 0.9 while the stems are
// compressed and is 1.0 once the file is complete; it may be called from the threads of `stemPool`, one
// call at a time. An existing destination is replaced only then. With a pool, its free threads compress
// stems beside the calling thread. Asked through `stop`, it fails at the next block of each stem's
// encoding and leaves nothing (the destination as it was).
Result<void> write(const BundledSong& song, const std::filesystem::path& songFolder,
                   const std::filesystem::path& destination, const std::string& createdBy, const Progress& progress,
                   QThreadPool* stemPool = nullptr, std::stop_token stop = {});

// Unpacks a song file into a new folder "import-<UUID>" under `parent` (made when missing) and reads its
// manifest. On success the folder belongs to the caller; on failure nothing is left.
Result<std::pair<std::filesystem::path, Manifest>> unpack(const std::filesystem::path& songFile,
                                                          const std::filesystem::path& parent);

// Converts one stem between the library's PCM stem file and the compressed stem of a song file.
Result<void> compressStem(const std::filesystem::path& pcmStem, const std::filesystem::path& m4a, const Progress& progress,
                          std::stop_token stop = {});
Result<void> decompressStem(const std::filesystem::path& m4a, const std::filesystem::path& pcmStem);

// Archives the folder's contents into `destination`, created with the permission bits 0644.
Result<void> archive(const std::filesystem::path& folder, const std::filesystem::path& destination);

}  // namespace harmolade::SongBundle
