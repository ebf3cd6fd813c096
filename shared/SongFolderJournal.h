#pragma once
// A change of a song folder that replaces several of its files at once (an update from a song file:
// recording, tab, stems and record), committed so that a crash at any step leaves the old song or
// the new one, whole, and none of the user's files without a name.
//
// Everything new is first staged under hidden names in the folder, the new record too. Then the
// journal is written: from that moment the change counts as made, and whatever a crash interrupts
// is carried through at the next start (`completeInterrupted`, before the sweep of leftovers, which
// leaves a folder with a journal alone). Its steps, each of which can be repeated after a crash:
//   1. the files being replaced go aside under hidden names (a rename each);
//   2. the staged files take their names, the staged record last (song.json);
//   3. what went aside goes to the trash (the user's recording and tabs) or is removed (old stems);
//   4. the journal is removed.
// A step of 1 or 2 that fails while the process runs puts everything back, so the old song stays.

#include <filesystem>
#include <string>
#include <vector>

#include "core/Result.h"

namespace harmolade::songjournal {

// The journal's name inside the song folder.
inline constexpr const char* kJournalName = ".update-journal";

struct Aside {
    std::string name;   // a file or folder the change replaces or drops
    std::string aside;  // the hidden name it waits under
    bool toTrash = false;  // the user's own file: to the trash; else removed
    bool operator==(const Aside&) const = default;
};

struct Move {
    std::string from;  // a staged file or folder
    std::string to;
    bool operator==(const Move&) const = default;
};

struct FolderChange {
    std::vector<Aside> asides;
    std::vector<Move> moves;  // the record's move comes last
    bool operator==(const FolderChange&) const = default;
};

// Writes the journal into `folder` and carries the change through. An error of steps 1–2 puts the
// folder back as it was, removes the staged files and is returned. Once the record is in the change
// has succeeded: a trash that cannot take the replaced files keeps the journal, and the files wait
// aside for the next start.
Result<void> commit(const std::filesystem::path& folder, const FolderChange& change);

// Carries through the change a crash interrupted in one song folder; false when there was none or
// it could not be finished now.
bool completeInterrupted(const std::filesystem::path& folder);

// As above, for every song folder under the songs root. Returns how many were completed.
std::size_t completeInterruptedUnder(const std::filesystem::path& root);

// Whether a journal waits in the folder.
bool hasJournal(const std::filesystem::path& folder);

}  // namespace harmolade::songjournal
