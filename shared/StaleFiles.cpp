/*
 * Deletes what interrupted writes left on disk, choosing entries by name pattern and age. A folder
 * sweep lists the entries, filters their names and hands the matches to removeIfStale, which
 * deletes one only when nothing in it is newer than the cutoff. Files in folders the user chose
 * take another path: noteUnfinishedFile stores the file's location under its UUID,
 * forgetUnfinishedFile drops that record after a normal finish, and sweepUnfinishedFiles follows
 * the records that remain. All state shared between these calls lies in the file system.
 */
#include "shared/StaleFiles.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "core/Uuid.h"
#include "core/WholeFile.h"
#include "shared/SongFolderJournal.h"

namespace harmolade::stale {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::system_clock;

// Our names carry UUIDs as Uuid::toString writes them: upper case, canonical.
bool isOurUuid(std::string_view text) {
    // Comparing with the text written back rejects spellings that may parse but that we never
    // write, such as lower-case digits.
    const auto parsed = Uuid::parse(text);
    return parsed && parsed->toString() == text;
}

// substr cuts the count to what is there, so a text shorter than the prefix just compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "<prefix><UUID><suffix>"
bool isUuidBetween(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // The length check comes first so that prefix and suffix cannot overlap and the unsigned
    // subtraction below cannot wrap. For ".incoming-<UUID>" the middle starts at 10 and is 36
    // characters long.
    if (name.size() < prefix.size() + suffix.size() || !startsWith(name, prefix) || !endsWith(name, suffix)) return false;
    return isOurUuid(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// writeFileAtomically: ".<name>.tmp-<UUID>".
bool isAtomicWriteTemporary(std::string_view name) {
    // The last marker counts, so a file name that itself contains ".tmp-" still works. Requiring a
    // position above 1 means at least one character of name after the dot: in ".a.tmp-<UUID>" the
    // marker is at 2.
    const auto at = name.rfind(".tmp-");
    return startsWith(name, ".") && at != std::string_view::npos && at > 1 && isOurUuid(name.substr(at + 5));
}

// StemFileWriter: "<name>.caf.tmp-<digits>".
bool isStemWriterTemporary(std::string_view name) {
    const auto at = name.rfind(".caf.tmp-");
    if (at == std::string_view::npos || at == 0) return false;
    // The 9 skips ".caf.tmp-"; what follows must be digits to the very end.
    const std::string_view digits = name.substr(at + 9);
    return !digits.empty() && digits.size() <= 20 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Clock::time_point modified(const fs::path& path, bool& ok) {
    struct stat info {};
    // lstat dates a symbolic link by itself, so neither the age nor the existence of its target
    // matters.
    ok = ::lstat(path.c_str(), &info) == 0;
    if (!ok) return {};
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Nothing at or under `path` was written after `cutoff`: a folder is as new as its newest entry,
// since a file growing inside it does not change the folder's own time.
bool untouchedSince(const fs::path& path, Clock::time_point cutoff) {
    bool ok = false;
    // On failure the time is the epoch, which would pass as old; the check of ok after it makes an
    // entry that cannot be examined count as touched, so it is kept.
    if (modified(path, ok) > cutoff || !ok) return false;
    std::error_code ec;
    // A link to a folder is not entered: its own time has already decided.
    if (!fs::is_directory(fs::symlink_status(path, ec))) return true;
    for (fs::recursive_directory_iterator it(path, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (modified(it->path(), ok) > cutoff || !ok) return false;
    }
    // A walk cut short by an error proves nothing about the entries it did not reach, so the
    // folder counts as touched.
    return !ec;
}

// Removes `path` when stale; counts it.
std::size_t removeIfStale(const fs::path& path, Clock::time_point cutoff) {
    if (!untouchedSince(path, cutoff)) return 0;
    std::error_code ec;
    fs::remove_all(path, ec);
    // A folder counts as one however much it held, and as none when an error stopped the removal.
    return ec ? 0 : 1;
}

Clock::time_point cutoffFor(std::chrono::seconds olderThan) { return Clock::now() - olderThan; }

// Entries of one folder, listed before any is removed.
std::vector<fs::path> entriesOf(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // A missing or unreadable folder gives an empty list, so callers can name subfolders without
    // checking for them first.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    return entries;
}

bool isRealFolder(const fs::path& path) {
    // The status of the path itself is asked for, so a link to a folder is refused and a sweep
    // does not follow it elsewhere.
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// Removes the entries of `folder` whose names `matches` accepts.
template <typename Match>
std::size_t sweepEntries(const fs::path& folder, Clock::time_point cutoff, Match matches) {
    std::size_t removed = 0;
    for (const auto& entry : entriesOf(folder))
        if (matches(entry.filename().string())) removed += removeIfStale(entry, cutoff);
    return removed;
}

std::size_t sweepSongFolderBefore(const fs::path& folder, Clock::time_point cutoff) {
    // Its hidden files are an update's staged and replaced files, which its journal still needs.
    if (songjournal::hasJournal(folder)) return 0;
    std::size_t removed = sweepEntries(folder, cutoff, [](const std::string& name) {
        return isLeftoverInSongFolder(name);
    });
    // The stems folder is swept for stem writers' temporaries only; other names in it are left
    // alone.
    if (isRealFolder(folder / "stems"))
        removed += sweepEntries(folder / "stems", cutoff, [](const std::string& name) { return isStemWriterTemporary(name); });
    return removed;
}

}  // namespace

bool isLeftoverInSongFolder(std::string_view name) {
    return isUuidBetween(name, ".incoming-", "") || isAtomicWriteTemporary(name) || name == "stems.partial" ||
           isStemWriterTemporary(name);
}

std::size_t sweepSongFolder(const fs::path& folder, std::chrono::seconds olderThan) {
    return sweepSongFolderBefore(folder, cutoffFor(olderThan));
}

std::size_t sweepSongsRoot(const fs::path& root, std::chrono::seconds olderThan) {
    // Taken once, so all song folders are judged against the same moment however long the sweep
    // runs.
    const auto cutoff = cutoffFor(olderThan);
    std::size_t removed = 0;
    for (const auto& entry : entriesOf(root)) {
        const std::string name = entry.filename().string();
        if (isUuidBetween(name, ".incoming-", "") || isUuidBetween(name, ".tutorial-", "")) {
            removed += removeIfStale(entry, cutoff);  // a new or tutorial song staged whole, never moved in
        } else if (isOurUuid(name) && isRealFolder(entry)) {
            // Only real folders named by a canonical UUID are entered; anything else in the root
            // is passed over.
            removed += sweepSongFolderBefore(entry, cutoff);
        }
    }
    return removed;
}

std::size_t sweepPrivateTemporaryFolder(const fs::path& folder, std::chrono::seconds olderThan) {
    const auto cutoff = cutoffFor(olderThan);
    std::size_t removed = sweepEntries(folder, cutoff, [](const std::string& name) {
        return isUuidBetween(name, "", ".caf") || isUuidBetween(name, "harmolade-", "") || isOurUuid(name) ||
               isAtomicWriteTemporary(name) || isStemWriterTemporary(name);
    });
    removed += sweepEntries(folder / "SongImports", cutoff,
                            [](const std::string& name) { return isUuidBetween(name, "import-", ""); });
    removed += sweepEntries(folder / "arriving-tabs", cutoff, [](const std::string& name) {
        const auto dot = name.find('.');
        // Without a dot, find gives npos and substr takes the whole name, so both "<UUID>" and
        // "<UUID>.<ext>" match.
        return isOurUuid(std::string_view(name).substr(0, dot));
    });
    removed += sweepEntries(folder / "tab-downloads", cutoff, [](const std::string& name) { return isOurUuid(name); });
    removed += sweepEntries(folder / "Outbox", cutoff,
                            [](const std::string& name) { return isUuidBetween(name, ".harmolade-", ".partial"); });
    return removed;
}

namespace {

constexpr std::string_view kUnfinishedPrefix = ".harmolade-";
constexpr std::string_view kUnfinishedSuffix = ".partial";

// The record's name for a file of ours: the UUID in its name; empty for any other name.
std::string recordNameFor(const fs::path& file) {
    const std::string name = file.filename().string();
    // Noting, forgetting and sweeping all go through this check, so a file whose name does not fit
    // never gets a record and is never deleted through one.
    if (!isUuidBetween(name, kUnfinishedPrefix, kUnfinishedSuffix)) return {};
    return name.substr(kUnfinishedPrefix.size(), name.size() - kUnfinishedPrefix.size() - kUnfinishedSuffix.size());
}

}  // namespace

bool noteUnfinishedFile(const fs::path& records, const fs::path& file) {
    const std::string record = recordNameFor(file);
    if (record.empty()) return false;
    std::error_code ec;
    fs::create_directories(records, ec);
    if (ec) return false;
    // The path is stored absolute because the sweep runs in a later process, perhaps with another
    // working directory, and accepts no relative path.
    return writeFileAtomically(records / record, fs::absolute(file, ec).string()).ok();
}

void forgetUnfinishedFile(const fs::path& records, const fs::path& file) {
    const std::string record = recordNameFor(file);
    if (record.empty()) return;
    std::error_code ignored;
    fs::remove(records / record, ignored);
}

std::size_t sweepUnfinishedFiles(const fs::path& records, std::chrono::seconds olderThan) {
    const auto cutoff = cutoffFor(olderThan);
    std::size_t removed = 0;
    for (const auto& entry : entriesOf(records)) {
        const std::string name = entry.filename().string();
        // Temporaries of the records' own atomic writes can be left here too, and are removed by
        // age like the others.
        if (isAtomicWriteTemporary(name)) {
            removed += removeIfStale(entry, cutoff);
            continue;
        }
        // A recent record is left alone, since the file it names may only just have been started.
        if (!isOurUuid(name) || !untouchedSince(entry, cutoff)) continue;
        const auto text = readWholeFile(entry);
        if (!text) continue;
        const fs::path file(*text);
        std::error_code ec;
        // Only the very file the record was made for: our name with the record's UUID, a plain file.
        const bool ours = file.is_absolute() && recordNameFor(file) == name;
        // The link itself is examined, so a symbolic link now standing at the recorded path is not
        // a regular file and is not removed.
        const auto status = fs::symlink_status(file, ec);
        if (ours && fs::is_regular_file(status)) {
            if (!untouchedSince(file, cutoff)) continue;  // still being written
            // When the removal fails the record stays, so the next sweep can try the file again.
            if (!fs::remove(file, ec) || ec) continue;
            ++removed;
        }
        // Anything else standing there now is not ours to remove; the record is done with.
        fs::remove(entry, ec);
    }
    return removed;
}

std::size_t sweepSyncInbox(const fs::path& inbox, std::chrono::seconds olderThan, std::chrono::seconds resumableFor) {
    // A name ending in ".harmolade.partial" does not end in ".harmolade", so this shorter limit
    // never reaches a transfer that can still be resumed.
    std::size_t removed = sweepEntries(inbox, cutoffFor(olderThan), [](const std::string& name) {
        return isUuidBetween(name, "", ".harmolade") || isAtomicWriteTemporary(name);
    });
    removed += sweepEntries(inbox, cutoffFor(resumableFor), [](const std::string& name) {
        return isUuidBetween(name, "", ".harmolade.partial") || isUuidBetween(name, "", ".harmolade.partial.hash");
    });
    return removed;
}

std::size_t sweepSyncOutbox(const fs::path& outbox, std::chrono::seconds olderThan) {
    // A canonical UUID has 36 characters, so the dash before the hashes sits at index 36; the size
    // check comes before that index is read.
    return sweepEntries(outbox, cutoffFor(olderThan), [](const std::string& name) {
        // "<UUID>-<hashes>.staged"
        const bool staged = endsWith(name, ".staged") && name.size() > 37 && name[36] == '-' &&
                            isOurUuid(std::string_view(name).substr(0, 36));
        return staged || isUuidBetween(name, ".harmolade-", ".partial");
    });
}

}  // namespace harmolade::stale
