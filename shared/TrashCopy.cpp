#include "shared/TrashCopy.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <QByteArray>
#include <QDateTime>
#include <QStandardPaths>
#include <QUrl>

#include "core/StepHook.h"
#include "core/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harmolade::trash {

namespace fs = std::filesystem;

namespace {

Error trashError(const std::string& what, const std::error_code& ec) {
    return Error{"trash", ec.value(), "Couldn't put " + what + " in the trash: " + ec.message()};
}

// The record a file manager reads to show where the file came from and to restore it.
std::string infoText(const fs::path& shownAs) {
    const QByteArray path = QUrl::toPercentEncoding(QString::fromStdString(shownAs.string()), "/");
    const QString deleted = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return "[Trash Info]\nPath=" + path.toStdString() + "\nDeletionDate=" + deleted.toStdString() + "\n";
}

// Claims a name in info/ by creating its record exclusively, so two programs trashing at once never
// take the same name.
bool claimName(const fs::path& info, const std::string& text) {
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (written && synced) return true;
    ::unlink(info.c_str());
    return false;
}

// The home trash's two folders, made where they are missing; the trash itself is the user's alone.
Result<fs::path> openHomeTrash(const std::string& what) {
    const fs::path trash = homeTrash();
    std::error_code ec;
    fs::create_directories(trash / "files", ec);
    if (!ec) fs::create_directories(trash / "info", ec);
    if (ec) return trashError(what, ec);
    fs::permissions(trash, fs::perms::owner_all, fs::perm_options::replace, ec);
    return trash;
}

}  // namespace

fs::path homeTrash() {
    return fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) / "Trash";
}

namespace {

// The line of a record that says where its item was: the same for every try at trashing one item.
std::string pathLine(const std::string& record) {
    const auto start = record.find("\nPath=");
    if (start == std::string::npos) return {};
    const auto end = record.find('\n', start + 1);
    return record.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// A record of the same place whose file never came: a try at trashing the same item that was cut off
// between its two steps (by a crash). The next try takes its name again, so no record is left behind
// without its file.
bool isUnfinishedClaim(const TrashedCopy& place, const std::string& text) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(place.file, ec))) return false;
    const auto record = readWholeFile(place.info);
    return record && !pathLine(text).empty() && pathLine(*record) == pathLine(text);
}

// Claims the first free name for `shownAs` in the home trash: its record is written, the file's place
// is free for the caller to fill.
Result<TrashedCopy> claimPlace(const fs::path& shownAs) {
    const std::string what = shownAs.filename().string();
    auto opened = openHomeTrash(what);
    if (!opened) return opened.error();
    const fs::path trash = *opened;
    std::error_code ec;
    const std::string text = infoText(fs::absolute(shownAs, ec));
    const std::string stem = shownAs.stem().string();
    const std::string extension = shownAs.extension().string();
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string name = attempt == 1 ? what : stem + " " + std::to_string(attempt) + extension;
        TrashedCopy place{trash / "files" / name, trash / "info" / (name + ".trashinfo")};
        if (fs::exists(fs::symlink_status(place.file, ec))) continue;
        if (claimName(place.info, text) || isUnfinishedClaim(place, text)) return place;
    }
    return trashError(what, std::make_error_code(std::errc::file_exists));
}

}  // namespace

Result<TrashedCopy> keepCopyOf(const fs::path& file, const fs::path& shownAs) {
    auto claimed = claimPlace(shownAs);
    if (!claimed) return claimed.error();
    const TrashedCopy copy = *claimed;
    std::error_code ec;
    fs::create_hard_link(file, copy.file, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(file, copy.file, fs::copy_options::none, ec);
    }
    if (!ec) return copy;
    withdrawCopy(copy);
    return trashError(shownAs.filename().string(), ec);
}

Result<void> moveToTrash(const fs::path& item) { return moveToTrash(item, item); }

Result<void> moveToTrash(const fs::path& item, const fs::path& shownAs) {
    auto claimed = claimPlace(shownAs);
    if (!claimed) return claimed.error();
    const TrashedCopy place = *claimed;
    steps::reached("trash-claimed");
    // A rename only: across file systems it fails (EXDEV) rather than copying the item elsewhere.
    if (::rename(item.c_str(), place.file.c_str()) == 0) return {};
    const std::error_code failed(errno, std::generic_category());
    std::error_code ignored;
    fs::remove(place.info, ignored);
    return trashError(shownAs.filename().string(), failed);
}

void withdrawCopy(const TrashedCopy& copy) {
    std::error_code ignored;
    fs::remove(copy.file, ignored);
    fs::remove(copy.info, ignored);
}

}  // namespace harmolade::trash
