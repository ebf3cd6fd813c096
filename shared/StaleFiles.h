#pragma once
// Sweeps of what our own atomic writes, staging folders and swaps leave behind when the process dies
// half way: hidden temporary files in song folders, unpacked song files in the private temporary
// folder, half-received files in the sync folders. Only names of our own making are ever removed,
// and only when nothing in them has been written for `olderThan`, so work in progress is never
// touched; a user's own files, hidden or not, stay.
//
// Each sweep returns how many entries it removed. Errors are ignored: a leftover that cannot be
// removed now is tried again at the next start.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace harmolade::stale {

// Longer than any single write of ours keeps a file unchanged, short enough that a restart after a
// crash finds the leftovers gone.
inline constexpr std::chrono::seconds kStaleAfter = std::chrono::minutes(10);

// A transfer cut off half way is resumed by the sync engine; it is given up only after this long.
inline constexpr std::chrono::seconds kResumableFor = std::chrono::hours(24 * 7);

// The songs folder: staged new songs ".incoming-<UUID>" and tutorial songs ".tutorial-<UUID>" beside the song folders, and in each song
// folder its ".incoming-<UUID>" copies and swaps, atomic-write temporaries ".<name>.tmp-<UUID>",
// an interrupted separation's "stems.partial" and stem writers' "<name>.caf.tmp-<digits>". A song folder
// with an update journal is left alone: its hidden files are the update's (shared/SongFolderJournal.h).
std::size_t sweepSongsRoot(const std::filesystem::path& root, std::chrono::seconds olderThan = kStaleAfter);

// One song folder, as above.
std::size_t sweepSongFolder(const std::filesystem::path& folder, std::chrono::seconds olderThan = kStaleAfter);

// The private temporary folder at start-up: recording conversions "<UUID>.caf" (and their writers'
// "<UUID>.caf.tmp-<digits>"), song-file staging
// "harmolade-<UUID>", downloads "<UUID>", unpacked song files "SongImports/import-<UUID>", arriving tab
// copies "arriving-tabs/<UUID>[.<ext>]", tab downloads "tab-downloads/<UUID>" and half-written song
// files ".harmolade-<UUID>.partial" in "Outbox". Finished song files in "Outbox" stay.
std::size_t sweepPrivateTemporaryFolder(const std::filesystem::path& folder,
                                        std::chrono::seconds olderThan = kStaleAfter);

// The sync inbox: a fetched "<UUID>.harmolade" that was never installed; a cut-off transfer's
// "<UUID>.harmolade.partial" and its ".partial.hash" only after `resumableFor`.
std::size_t sweepSyncInbox(const std::filesystem::path& inbox, std::chrono::seconds olderThan = kStaleAfter,
                           std::chrono::seconds resumableFor = kResumableFor);

// The sync outbox: song files being written, "<name>.staged" and ".harmolade-<UUID>.partial".
std::size_t sweepSyncOutbox(const std::filesystem::path& outbox, std::chrono::seconds olderThan = kStaleAfter);

// Files of ours written in a folder of the user's (a song file saved where the user chose) are swept
// by record only, never by their name: while ".harmolade-<UUID>.partial" is written, `records` holds
// a file "<UUID>" naming its full path. A record is only made for such a name. False when the record
// could not be written (the file is then not swept after a crash).
bool noteUnfinishedFile(const std::filesystem::path& records, const std::filesystem::path& file);
// Drops the record once the file was moved into place or removed.
void forgetUnfinishedFile(const std::filesystem::path& records, const std::filesystem::path& file);
// Removes exactly the files the records name, once untouched for `olderThan`, and their records.
std::size_t sweepUnfinishedFiles(const std::filesystem::path& records, std::chrono::seconds olderThan = kStaleAfter);

// Whether a name is one of the leftovers above (for tests and the crash harness).
bool isLeftoverInSongFolder(std::string_view name);

}  // namespace harmolade::stale
