/*
 * Carries out a change of several files in a song folder by renames that a journal on disk
 * describes. commit checks the change, writes the journal, then runs swapIn and finish;
 * completeInterrupted reads the journal back and runs the same two. Progress is not recorded
 * anywhere: each step looks at which names exist to tell what is already done. That makes the
 * order binding: old files go aside before new ones come in, the record comes in last, and the
 * journal goes after everything it describes. When swapIn fails before the record is in, commit
 * undoes the renames with putBack.
 */
#include "shared/SongFolderJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <QLoggingCategory>

#include <sys/stat.h>
#include <unistd.h>

#include "core/JsonCoding.h"
#include "core/StepHook.h"
#include "core/Uuid.h"
#include "core/WholeFile.h"
#include "shared/TrashCopy.h"

namespace harmolade::songjournal {

namespace fs = std::filesystem;

namespace {

Q_LOGGING_CATEGORY(lcJournal, "org.harmolade.Harmolade.library")

Error fileError(const std::string& action, const fs::path& path, const std::error_code& ec) {
    return Error{"file", ec.value(), "Couldn't " + action + " " + path.filename().string() + ": " + ec.message()};
}

// Looks at the name itself without following a link, so a symbolic link whose target is gone still
// counts as there and is moved like a file.
bool isThere(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// One name inside the folder, nothing that leads out of it: a journal is read back from disk.
bool isPlainName(const std::string& name) {
    // A NUL is refused because system calls end a path there: the name used would be shorter than
    // the name checked.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Runs on both sides of the journal: commit checks before writing it, decoded after reading it.
bool isPlain(const FolderChange& change) {
    return std::all_of(change.asides.begin(), change.asides.end(),
                       [](const Aside& a) { return isPlainName(a.name) && isPlainName(a.aside); }) &&
           std::all_of(change.moves.begin(), change.moves.end(),
                       [](const Move& m) { return isPlainName(m.from) && isPlainName(m.to); });
}

// Arrays keep the order of the entries, which swapIn and recordIsIn rely on: the record's move
// must still be last when the journal is read back.
Result<std::string> encoded(const FolderChange& change) {
    json::OrderedJson asides = json::OrderedJson::array();
    for (const auto& a : change.asides) asides.push_back({{"name", a.name}, {"aside", a.aside}, {"toTrash", a.toTrash}});
    json::OrderedJson moves = json::OrderedJson::array();
    for (const auto& m : change.moves) moves.push_back({{"from", m.from}, {"to", m.to}});
    return json::encodeJson(json::OrderedJson{{"asides", asides}, {"moves", moves}});
}

// One bad entry rejects the whole journal. Skipping it and carrying out the rest could mix files
// of the old song and the new.
std::optional<FolderChange> decoded(const std::string& text) {
    try {
        const json::Json root = json::parse(text);
        json::requireObject(root, "journal");
        FolderChange change;
        for (const auto& a : json::required(root, "asides"))
            change.asides.push_back({json::toText(json::required(a, "name"), "name"),
                                     json::toText(json::required(a, "aside"), "aside"),
                                     json::toBool(json::required(a, "toTrash"), "toTrash")});
        for (const auto& m : json::required(root, "moves"))
            change.moves.push_back(
                {json::toText(json::required(m, "from"), "from"), json::toText(json::required(m, "to"), "to")});
        if (!isPlain(change)) return std::nullopt;
        return change;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The move that gives `name` its new file, if any.
const Move* moveTo(const FolderChange& change, const std::string& name) {
    // The pointer reaches into change.moves, so it holds only as long as the change does.
    const auto found = std::find_if(change.moves.begin(), change.moves.end(), [&](const Move& m) { return m.to == name; });
    return found == change.moves.end() ? nullptr : &*found;
}

// Steps 1 and 2. Each rename is made only while its source is still there, so running them again
// after a crash goes on where the crash stopped.
Result<void> swapIn(const fs::path& folder, const FolderChange& change) {
    for (const auto& a : change.asides) {
        // Two signs that this file went aside earlier. Say tab.gp goes aside as .old and .new
        // becomes tab.gp. If .old exists, the rename was made. If .old has already been put away
        // and .new is gone too, tab.gp is the new file, and without the second test it would be
        // moved aside as if it were the old one.
        if (isThere(folder / a.aside)) continue;
        // Its new file has moved in already, so it went aside before that.
        if (const Move* move = moveTo(change, a.name); move && !isThere(folder / move->from)) continue;
        // A missing name is no error: there was nothing to replace, or a file that is dropped
        // without a successor has already been put away.
        if (!isThere(folder / a.name)) continue;
        std::error_code ec;
        fs::rename(folder / a.name, folder / a.aside, ec);
        if (ec) return fileError("move", folder / a.name, ec);
        steps::reached("update-aside");
    }
    // Goes in order and stops at the first error, so the record cannot come in before the files it
    // names.
    for (const auto& m : change.moves) {
        if (!isThere(folder / m.from)) continue;
        std::error_code ec;
        fs::rename(folder / m.from, folder / m.to, ec);
        if (ec) return fileError("move", folder / m.from, ec);
        // Compares addresses, so it picks out the last entry itself, the record's move.
        steps::reached(&m == &change.moves.back() ? "update-record-in" : "update-moved");
    }
    return {};
}

// Steps 3 and 4.
Result<void> finish(const fs::path& folder, const FolderChange& change) {
    for (const auto& a : change.asides) {
        const fs::path aside = folder / a.aside;
        // Already put away by an earlier run, or never there to begin with.
        if (!isThere(aside)) continue;
        if (a.toTrash) {
            if (auto moved = trash::moveToTrash(aside, folder / a.name); !moved) return moved.error();
        } else {
            std::error_code ec;
            fs::remove_all(aside, ec);
            if (ec) return fileError("remove", aside, ec);
        }
        steps::reached("update-put-away");
    }
    std::error_code ec;
    // An early return above keeps the journal, so the files still waiting aside are found again by
    // completeInterrupted.
    fs::remove(folder / kJournalName, ec);
    if (ec) return fileError("remove", folder / kJournalName, ec);
    steps::reached("update-journal-removed");
    return {};
}

// Undoes steps 1 and 2 while the record is not in yet, newest first, then drops the staged files
// and the journal. What cannot be undone now stays for the next start, which carries the change
// through instead.
void putBack(const fs::path& folder, const FolderChange& change) {
    bool whole = true;
    // Moves are undone before asides, because a new file has to leave its name before the old one
    // can return to it.
    for (auto m = change.moves.rbegin(); m != change.moves.rend(); ++m) {
        // Only a move that was made is undone: its staged name is free and its final name taken.
        if (isThere(folder / m->from) || !isThere(folder / m->to)) continue;
        std::error_code ec;
        fs::rename(folder / m->to, folder / m->from, ec);
        if (ec) whole = false;
    }
    for (auto a = change.asides.rbegin(); a != change.asides.rend(); ++a) {
        // If the new file could not be moved back, the name is still taken, and a rename here
        // would overwrite that file.
        if (!isThere(folder / a->aside) || isThere(folder / a->name)) continue;
        std::error_code ec;
        fs::rename(folder / a->aside, folder / a->name, ec);
        if (ec) whole = false;
    }
    // The journal and staged files stay together here, as finishing the change later needs both.
    if (!whole) return;
    std::error_code ec;
    // The journal goes before the staged files. The other way round, a crash after only the staged
    // tab was deleted would leave a journal that seems to say the tab had moved in, and the next
    // start would add the new record to the old tab.
    fs::remove(folder / kJournalName, ec);
    if (ec) return;
    for (const auto& m : change.moves) fs::remove_all(folder / m.from, ec);
}

// Checked before the journal is written: a change whose replaced files the trash could not take is
// not begun. The trash takes them by a rename, so it must lie on the song folder's file system.
Result<void> trashCanTake(const fs::path& folder, const FolderChange& change) {
    if (std::none_of(change.asides.begin(), change.asides.end(), [](const Aside& a) { return a.toTrash; })) return {};
    const auto refused = [](int error) {
        return Error{"trash", error, "Couldn't put the replaced files in the trash: " + std::string(std::strerror(error))};
    };
    const fs::path trash = trash::homeTrash();
    for (const char* part : {"files", "info"}) {
        std::error_code ec;
        fs::create_directories(trash / part, ec);
        if (ec) return refused(ec.value());
        // Renaming a file into a directory takes write and search permission on that directory.
        if (::access((trash / part).c_str(), W_OK | X_OK) != 0) return refused(errno);
    }
    struct stat song {};
    struct stat files {};
    // stat follows links, so a trash directory that is a link is judged by the file system it
    // leads to.
    if (::stat(folder.c_str(), &song) != 0 || ::stat((trash / "files").c_str(), &files) != 0) return refused(errno);
    // EXDEV is the error a rename across file systems gives, reported here before anything has
    // been moved.
    if (song.st_dev != files.st_dev) return refused(EXDEV);
    return {};
}

// The record moves last, so once its staged name is gone the other moves are behind it. A change
// without moves has no record to wait for and counts as in.
bool recordIsIn(const fs::path& folder, const FolderChange& change) {
    return change.moves.empty() || !isThere(folder / change.moves.back().from);
}

}  // namespace

bool hasJournal(const fs::path& folder) { return isThere(folder / kJournalName); }

// An error returned before the journal is written leaves the folder's files under their names, and
// the staged files stay where they are.
Result<void> commit(const fs::path& folder, const FolderChange& change) {
    if (!isPlain(change)) return makeError("SongLibrary", "A song folder's change names a file outside the folder.");
    if (auto ready = trashCanTake(folder, change); !ready) return ready;
    auto text = encoded(change);
    if (!text) return text.error();
    if (auto written = writeFileAtomically(folder / kJournalName, *text); !written) return written;
    steps::reached("update-journal-written");
    if (auto swapped = swapIn(folder, change); !swapped) {
        // The record decides which way to go: still staged, the old song is restored and the error
        // returned; already in, the new song stands and the cleanup goes on.
        if (!recordIsIn(folder, change)) {
            putBack(folder, change);
            return swapped;
        }
    }
    if (auto finished = finish(folder, change); !finished)
        qCWarning(lcJournal).noquote() << "an update of" << QString::fromStdString(folder.filename().string())
                                       << "is finished at the next start:" << QString::fromStdString(finished.error().message);
    return {};
}

// Unlike commit, a failure here puts nothing back. The journal stays, and a later call goes on
// from the names it finds.
bool completeInterrupted(const fs::path& folder) {
    const auto text = readWholeFile(folder / kJournalName);
    if (!text) return false;
    const auto change = decoded(*text);
    if (!change) {
        qCWarning(lcJournal).noquote() << "the update journal in" << QString::fromStdString(folder.filename().string())
                                       << "cannot be read; the folder is left as it is";
        return false;
    }
    if (auto swapped = swapIn(folder, *change); !swapped) {
        qCWarning(lcJournal).noquote() << "an interrupted update of" << QString::fromStdString(folder.filename().string())
                                       << "could not be finished:" << QString::fromStdString(swapped.error().message);
        return false;
    }
    if (auto finished = finish(folder, *change); !finished) {
        qCWarning(lcJournal).noquote() << "an interrupted update of" << QString::fromStdString(folder.filename().string())
                                       << "could not be finished:" << QString::fromStdString(finished.error().message);
        return false;
    }
    return true;
}

std::size_t completeInterruptedUnder(const fs::path& root) {
    std::size_t completed = 0;
    std::error_code ec;
    // The error_code forms do not throw on file system errors: a root that is missing or cannot be
    // listed gives 0, and an error on the way ends the loop with the count so far.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const auto id = Uuid::parse(it->path().filename().string());
        // Only a folder named exactly as toString spells its id is taken for a song folder;
        // another spelling that parses to the same id is passed over.
        if (!id || id->toString() != it->path().filename().string()) continue;
        if (hasJournal(it->path()) && completeInterrupted(it->path())) ++completed;
    }
    return completed;
}

}  // namespace harmolade::songjournal
