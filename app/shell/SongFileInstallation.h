#pragma once
// Installs one song file into the library: a song whose id is new gets a folder of its own with the
// file's recording, tab and stems; a song already in the library takes the file's recording and
// stems, its descriptions where the user has not edited them, and its tab only when that differs
// from the tab the song had before the user's fixes. Its recording must pass the check an import
// makes (it decodes whole), and a tab it brings must be a Guitar Pro file.
//
// The unpacking, the checks, the stem decoding, the copies and the commit run on worker threads; the
// choice between a new and an existing song runs on the main thread. A new song's folder moves in
// with one rename; an update is committed through the song folder's journal
// (shared/SongFolderJournal.h). Either the whole song file is installed or the library is left as it
// was, also after a crash.

#include <filesystem>
#include <functional>
#include <string>

#include <QFuture>

#include "core/Result.h"
#include "shared/Song.h"

namespace harmolade {

class SongLibrary;

namespace songfile {

// Called once on the main thread with the song's title, after the file's names were checked and
// before its stems are decoded.
using TitleReport = std::function<void(const std::string&)>;
// Called on the main thread after each stem was decoded: stems done ÷ stems in the file.
using ProgressReport = std::function<void(double)>;

// Unpacks under `imports` (a private temporary folder). The future holds the installed song as the
// library lists it, or the first error; it is canceled when the library goes away first.
QFuture<Result<Song>> install(SongLibrary& library, const std::filesystem::path& songFile,
                              const std::filesystem::path& imports, TitleReport title, ProgressReport progress);

// Whether the names of an incoming song can be used in its folder: recording and tab (when there is
// one) are plain file names of their own and differ from each other; over an existing song the
// recording does not take the name of the song's tab or of its tab from before the user's fixes.
bool hasUsableNames(const Song& incoming, const Song* existing);

}  // namespace songfile
}  // namespace harmolade
