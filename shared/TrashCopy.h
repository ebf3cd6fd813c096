#pragma once
// Copies of files put in the user's trash (the freedesktop.org home trash) before the files
// themselves are replaced or removed, so that nothing the user had is lost to a crash half way:
// until the replacement is done the file stands in both places. A copy is a hard link where the
// trash lies on the same file system, else a full copy.

#include <filesystem>

#include "core/Result.h"

namespace harmolade::trash {

// One file in the trash: the file itself and its ".trashinfo" record.
struct TrashedCopy {
    std::filesystem::path file;
    std::filesystem::path info;
};

// The home trash: $XDG_DATA_HOME/Trash.
std::filesystem::path homeTrash();

// Puts a copy of `file` in the trash as if it had been deleted from `shownAs` (its name there and
// the place a restore puts it back).
Result<TrashedCopy> keepCopyOf(const std::filesystem::path& file, const std::filesystem::path& shownAs);

// Moves a file or a folder into the home trash in one rename, with its record. Nothing is ever put
// anywhere else: where the home trash cannot be made or lies on another file system, the item stays
// where it is and the error says why.
Result<void> moveToTrash(const std::filesystem::path& item);
// The same for an item waiting under another name: in the trash it is shown as deleted from `shownAs`.
Result<void> moveToTrash(const std::filesystem::path& item, const std::filesystem::path& shownAs);

// Takes a copy out of the trash again, when what it kept was not replaced after all. Errors ignored.
void withdrawCopy(const TrashedCopy& copy);

}  // namespace harmolade::trash
