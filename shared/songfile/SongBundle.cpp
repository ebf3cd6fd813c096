/*
 * Packs a song into one compressed archive and unpacks such an archive again. Writing gathers
 * encoded stems, the recording, an optional tab and two JSON records in a private staging folder,
 * archives that beside the destination and renames the result into place. Unpacking extracts into
 * a new folder, then checks the manifest, its format and its stems before handing the folder over.
 * Both rely on `WorkingFolder` to remove an unfinished folder on an early return. The stem
 * encoders may run on several threads and share the progress, the failure slots and a flag.
 */
#include "shared/songfile/SongBundle.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <QVariant>

#include "core/StepHook.h"
#include "core/Uuid.h"
#include "core/WholeFile.h"
#include "shared/AppPaths.h"
#include "shared/SongFileNames.h"
#include "shared/StaleFiles.h"
#include "shared/archive/ArchiveReader.h"
#include "shared/archive/ArchiveWriter.h"
#include "shared/archive/CompressedStream.h"
#include "shared/songfile/AacStemCodec.h"
#include "shared/songfile/PrettyJson.h"
#include "shared/songfile/SideBySide.h"

namespace harmolade::SongBundle {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxManifestSize = 4u << 20;

Error bundleError(BundleErrorCode code, std::string message) {
    return Error{kErrorDomain, static_cast<int>(code), std::move(message)};
}

Error fileSystemError(const std::string& what, const std::error_code& ec) {
    return Error{"FileSystem", ec.value(), what + ": " + ec.message()};
}

// Used on clean-up paths, where the error that led there is the one to report; works for a file, a
// whole folder or a path that does not exist.
void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// A folder removed when the object goes, unless it is kept.
class WorkingFolder {
public:
    explicit WorkingFolder(fs::path path) : path_(std::move(path)) {}
    ~WorkingFolder() {
        if (!kept_) removeQuietly(path_);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    const fs::path& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

Result<void> copyInto(const fs::path& songFolder, const std::string& name, const fs::path& staging) {
    // A name from the record must not leave the folder nor land on the manifest, song.json or stems.
    if (!isSafeSongFileName(name))
        return fileSystemError("Couldn't copy \"" + name + "\"", std::make_error_code(std::errc::invalid_argument));
    std::error_code ec;
    // Without a copy option an existing target is an error: a tab with the recording's name fails
    // here instead of replacing it.
    fs::copy_file(songFolder / name, staging / name, ec);
    if (ec) return fileSystemError("Couldn't copy " + name, ec);
    return {};
}

// Only the song file's own layout is unpacked: top-level files and folders, and files in "stems",
// none of them hidden.
bool isSongFileEntry(const archive::Entry& entry) {
    // For example, "song.json" and "stems/vocals.m4a" pass; "stems/a/b.m4a", "other/x" and "/x" do
    // not. The test for a leading dot also refuses ".." as a name.
    const std::string& path = *entry.path;
    const auto slash = path.find('/');
    if (slash == std::string::npos) return path.front() != '.';
    const std::string rest = path.substr(slash + 1);
    return path.compare(0, slash, "stems") == 0 && rest.find('/') == std::string::npos && rest.front() != '.';
}

// Turns the archive layer's decompress and decode failures into this module's own errors; any
// other error passes through unchanged.
Error readingError(const Error& e) {
    if (e.domain == archive::kErrorDomain && e.code == static_cast<int>(archive::ErrorCode::decompress))
        return archiveError("decompress");
    if (e.domain == archive::kErrorDomain && e.code == static_cast<int>(archive::ErrorCode::decode))
        return archiveError("decode");
    return e;
}

std::optional<std::string> readSmallFile(const fs::path& path) {
    std::error_code ec;
    // A failed file_size gives the largest possible value, which the size limit refuses as well.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxManifestSize || ec) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) return std::nullopt;
    return text.str();
}

// Compares whole components, so "stems/../x" and "stems/.." match while "a..b" does not.
bool hasParentComponent(const std::string& path) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        if (path.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0) return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

}  // namespace

// `step` is a verb that completes the sentence: "open" gives "Couldn't open the song file."
Error archiveError(const std::string& step) {
    return bundleError(BundleErrorCode::archive, "Couldn't " + step + " the song file.");
}

Error unsupportedFormat(std::int64_t format) {
    return bundleError(BundleErrorCode::unsupportedFormat,
                       "This song file needs a newer Harmolade (format " + std::to_string(format) + ").");
}

Error missing(const std::string& name) {
    return bundleError(BundleErrorCode::missing, "The song file is missing " + name + ".");
}

Error unusableName() {
    return bundleError(BundleErrorCode::unusableName, "The song file's record names a recording or tab that can't be used.");
}

Error stemsNotReady() { return bundleError(BundleErrorCode::stemsNotReady, "This song isn't separated yet."); }

std::string createdBy(const std::optional<std::string>& version, const std::optional<std::string>& build) {
    return "Harmolade for Mac " + version.value_or("?") + " (" + build.value_or("?") + ")";
}

// Without an application object both parts become "?". The build number counts only as a non-empty
// string; a property of another type is treated as absent.
std::string createdBy() {
    std::optional<std::string> version, build;
    if (const auto* app = QCoreApplication::instance()) {
        if (const QString v = QCoreApplication::applicationVersion(); !v.isEmpty()) version = v.toStdString();
        if (const QVariant b = app->property("buildNumber"); b.typeId() == QMetaType::QString && !b.toString().isEmpty())
            build = b.toString().toStdString();
    }
    return createdBy(version, build);
}

Result<void> compressStem(const fs::path& pcmStem, const fs::path& m4a, const Progress& progress, std::stop_token stop) {
    return songfile::encodeAacStem(pcmStem, m4a, stemBitRate, progress, std::move(stop));
}

Result<void> decompressStem(const fs::path& m4a, const fs::path& pcmStem) { return songfile::decodeAacStem(m4a, pcmStem); }

// Data flows from the folder walk through the compressor into the file, so the compressor closes
// first and the file last. A failure can leave a partial file at `destination`; `write` removes
// it.
Result<void> archive(const fs::path& folder, const fs::path& destination) {
    auto file = archive::FileSink::create(destination, 0644);
    if (!file) return archiveError("create");
    steps::reached("export-partial-created");
    archive::LzfseCompressionSink compressed(**file);
    if (auto r = archive::writeDirectoryContents(folder, compressed); !r) return r;
    // The last block is written when the stream closes: a failure there is a failed write.
    if (auto r = compressed.close(); !r) return r;
    return (*file)->close();
}

// The cheap checks come first, then the encoding, the copies and the two records, and last the
// archive. The staging folder is removed on success and failure alike.
Result<void> write(const BundledSong& song, const fs::path& songFolder, const fs::path& destination,
                   const std::string& creator, const Progress& progress, QThreadPool* stemPool, std::stop_token stop) {
    if (!song.stemsReady()) return stemsNotReady();
    // A name its folder cannot hold would fail only at the last step, after every stem was encoded: it
    // fails first, as the rename would.
    if (const long longest = ::pathconf(destination.parent_path().c_str(), _PC_NAME_MAX);
        longest > 0 && destination.filename().string().size() > static_cast<std::size_t>(longest))
        return fileSystemError("Couldn't replace " + destination.filename().string(),
                               std::make_error_code(std::errc::filename_too_long));

    auto temporary = paths::privateTemporaryFolder();
    if (!temporary) return temporary.error();
    // A random name keeps two writes at the same time out of each other's folder.
    const fs::path stagingPath = *temporary / ("harmolade-" + Uuid::random().toString());
    std::error_code ec;
    fs::create_directories(stagingPath / "stems", ec);
    if (ec) return fileSystemError("Couldn't create the staging folder", ec);
    WorkingFolder staging(stagingPath);

    std::vector<fs::path> stems;
    for (fs::directory_iterator it(songFolder / "stems", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".caf") stems.push_back(it->path());
    // Directory order is unspecified; sorting by name fixes which stem has which index, and so
    // which failure is returned when several fail.
    std::sort(stems.begin(), stems.end(), [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    if (stems.empty()) return stemsNotReady();

    // The stems are compressed side by side (each is CPU-bound and independent of the others); the
    // progress is their mean, reported one at a time, and the first stem that fails fails the file.
    Manifest manifest;
    const double n = static_cast<double>(stems.size());
    // Each job writes only its own slot, and the slots are read after all begun jobs have ended,
    // so they need no lock.
    std::vector<std::optional<Error>> failures(stems.size());
    std::vector<double> done(stems.size(), 0.0);
    std::mutex reporting;
    std::atomic<bool> failed{false};
    songfile::runSideBySide(
        stems.size(),
        [&](std::size_t i) {
            const std::string inside = "stems/" + stems[i].stem().string() + ".m4a";
            auto compressed = compressStem(stems[i], staging.path() / inside, [&](double f) {
                if (!progress) return;
                const std::lock_guard lock(reporting);
                // Four stems at 1, 0.5, 0.5 and 0 have a mean of 0.5 and report 0.45; the last
                // tenth is kept for the steps after encoding.
                done[i] = f;
                double sum = 0;
                for (const double each : done) sum += each;
                progress(sum / n * 0.9);
            }, stop);
            if (!compressed) {
                failures[i] = compressed.error();
                // Keeps further stems from starting; a failure does not interrupt those already
                // running.
                failed = true;
            }
        },
        stemPool, stemPool ? stemPool->maxThreadCount() : 0, [&] { return failed.load() || stop.stop_requested(); });
    // Comes before the failures: a stop makes running stems fail with their own error, and stems
    // never begun leave no failure at all, so without this test they would be listed in the
    // manifest.
    if (stop.stop_requested()) return makeError("SongBundle", "The song file was stopped before it was finished.");
    for (const auto& failure : failures)
        if (failure) return *failure;
    // The same path the job above wrote to: "vocals.caf" is listed as "vocals" with
    // "stems/vocals.m4a".
    for (const fs::path& stem : stems) manifest.stems[stem.stem().string()] = "stems/" + stem.stem().string() + ".m4a";

    if (auto r = copyInto(songFolder, song.audioFileName(), staging.path()); !r) return r;
    if (const auto tab = song.tabFileName()) {
        if (auto r = copyInto(songFolder, *tab, staging.path()); !r) return r;
    }

    manifest.format = formatVersion;
    manifest.songID = song.id();
    manifest.sampleRate = 44100;
    manifest.createdBy = creator;
    manifest.createdAt = Date::now();
    auto manifestText = songfile::prettySortedJson(toJson(manifest));
    if (!manifestText) return manifestText.error();
    if (auto r = writeFileAtomically(staging.path() / "manifest.json", *manifestText); !r) return r;
    auto songText = songfile::prettySortedJson(song.encoded());
    if (!songText) return songText.error();
    if (auto r = writeFileAtomically(staging.path() / "song.json", *songText); !r) return r;

    // Archived beside the destination and moved over it once complete, so a failed write leaves any
    // earlier file in place. The name's length does not depend on the destination's, which may be as long
    // as the file system allows.
    // The folder may be one of the user's, which no start-up sweep may search by name: a record in
    // our cache names the file while it is written, so a start after a crash removes exactly it.
    const fs::path partial = destination.parent_path() / (".harmolade-" + Uuid::random().toString() + ".partial");
    const fs::path records = paths::unfinishedFileRecords();
    (void)stale::noteUnfinishedFile(records, partial);
    steps::reached("export-noted");
    if (auto r = archive(staging.path(), partial); !r) {
        // The file goes before its record, so a crash between the two does not leave a partial
        // file whose record is already gone.
        removeQuietly(partial);
        stale::forgetUnfinishedFile(records, partial);
        return r;
    }
    steps::reached("export-archived");
    // Both names are in one folder, so the rename replaces an earlier file in one step instead of
    // copying over it.
    fs::rename(partial, destination, ec);
    if (ec) {
        removeQuietly(partial);
        stale::forgetUnfinishedFile(records, partial);
        return fileSystemError("Couldn't replace " + destination.filename().string(), ec);
    }
    steps::reached("export-renamed");
    stale::forgetUnfinishedFile(records, partial);
    if (progress) progress(1.0);
    return {};
}

// On success the new folder belongs to the caller, who must remove it when done; on failure it is
// removed here.
Result<std::pair<fs::path, Manifest>> unpack(const fs::path& songFile, const fs::path& parent) {
    const fs::path folderPath = parent / ("import-" + Uuid::random().toString());
    std::error_code ec;
    fs::create_directories(folderPath, ec);
    if (ec) return fileSystemError("Couldn't create the import folder", ec);
    WorkingFolder folder(folderPath);

    auto file = archive::FileSource::open(songFile);
    if (!file) return archiveError("open");
    auto decompressed = archive::LzfseDecompressionSource::open(**file);
    if (!decompressed) return archiveError("decompress");
    if (auto r = archive::extractArchive(**decompressed, folder.path(), isSongFileEntry); !r) return readingError(r.error());

    const auto text = readSmallFile(folder.path() / "manifest.json");
    // Also the answer for a manifest that is not a regular file or exceeds the size limit.
    if (!text) return missing("manifest.json");
    auto manifest = decodeManifest(*text);
    if (!manifest) return manifest.error();
    // Only newer formats are refused; an equal or lower number is read on.
    if (manifest->format > formatVersion) return unsupportedFormat(manifest->format);
    // Each stem named must exist in the folder. A path with a ".." component is refused before the
    // file system is asked, and is reported as missing like an absent file.
    for (const auto& [name, inside] : manifest->stems) {
        // Appended as text: an absolute value must not replace the folder's path.
        const fs::path at = fs::path(folder.path().string() + "/" + inside);
        if (hasParentComponent(inside) || !fs::exists(fs::symlink_status(at, ec))) return missing(inside);
    }
    // From here the destructor leaves the folder alone; each return between its creation and this
    // line has it removed.
    folder.keep();
    return std::make_pair(folder.path(), std::move(*manifest));
}

}  // namespace harmolade::SongBundle
