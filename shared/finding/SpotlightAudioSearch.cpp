/*
 * Answers a song search by walking the music folder on the calling thread, so the future that find
 * returns is already finished. The constructor fills the gaps in the setup once, and searches only
 * read it afterwards. find folds the text into words and hands them to a Walk, which lives for
 * that one call and holds the hits, the deadline and the stop token. The walk goes depth first,
 * tests each name before reading tags, and keeps a file only if its words and its length fit.
 */
#include "shared/finding/SpotlightAudioSearch.h"

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include "shared/MacWording.h"
#include "shared/finding/SearchWords.h"

namespace harmolade {

namespace fs = std::filesystem;

namespace {

// Audio by the MIME type its name gives; playlists (text that names other files) are not audio.
bool isAudioName(const QMimeDatabase& types, const QString& name) {
    // MatchExtension judges by the name alone, so this test opens no file.
    const QMimeType type = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.name().startsWith(QLatin1String("audio/"))) return false;
    static const QStringList playlists = {
        QStringLiteral("audio/x-mpegurl"), QStringLiteral("audio/x-scpls"), QStringLiteral("audio/x-ms-asx"),
        QStringLiteral("audio/x-iriver-pla"), QStringLiteral("audio/x-amzxml"),
    };
    return !playlists.contains(type.name()) && !type.inherits(QStringLiteral("text/plain")) &&
           !type.inherits(QStringLiteral("application/xml"));
}

// A name that is not UTF-8 cannot be shown or handed on as a URL.
std::optional<QString> utf8Name(const std::string& bytes) {
    // Undecodable bytes become U+FFFD, so converting back gives other bytes: 0xFF returns as EF BF
    // BD and the name is refused.
    QString name = QString::fromStdString(bytes);
    if (name.toStdString() != bytes) return std::nullopt;
    return name;
}

// A folder's identity on disk, however it is reached.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// stat follows links, so different paths to one folder give the same identity. Empty for an empty
// path, a failed stat or anything that is not a folder.
std::optional<FolderIdentity> identity(const fs::path& folder) {
    struct stat status {};
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return FolderIdentity{status.st_dev, status.st_ino};
}

}  // namespace

// Refers to the provider and its setup without owning them, so it must not outlive the find call
// that made it. run moves the hits out and serves once.
class SpotlightAudioSearch::Walk {
public:
    // The time limit counts from here. If the excluded folder does not exist, excluded_ is empty
    // and nothing is left out.
    Walk(const SpotlightAudioSearch& search, QStringList words, std::stop_token stop)
        : search_(search), setup_(search.setup_), words_(std::move(words)), stop_(std::move(stop)),
          excluded_(identity(search.excluding_)), deadline_(setup_.clock->now() + setup_.timeLimit) {}

    std::vector<FoundSong> run() {
        visit(setup_.musicFolder);
        return std::move(hits_);
    }

private:
    // Asked between entries: listing a folder or reading one file's tags runs to its end even if
    // the deadline passes meanwhile.
    bool over() const {
        return static_cast<int>(hits_.size()) >= limit || stop_.stop_requested() || setup_.clock->now() >= deadline_;
    }

    // In name order: letter case aside, then exactly.
    void visit(const fs::path& folder) {
        // Without the first test, a folder that cannot be identified would compare equal to an
        // absent exclusion.
        if (excluded_ && identity(folder) == excluded_) return;
        struct Named {
            fs::directory_entry entry;
            QString name;
        };
        // The folder is listed whole and sorted first, because directory iteration has no set
        // order and the hit limit would otherwise keep an arbitrary 25.
        std::vector<Named> entries;
        std::error_code error;
        // An error ends the listing without throwing; the entries collected so far are still used.
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            const std::string bytes = it->path().filename().native();
            if (bytes.empty() || bytes.front() == '.') continue;
            if (std::optional<QString> name = utf8Name(bytes)) entries.push_back({*it, std::move(*name)});
        }
        std::sort(entries.begin(), entries.end(), [](const Named& a, const Named& b) {
            const int order = a.name.compare(b.name, Qt::CaseInsensitive);
            return order != 0 ? order < 0 : a.name < b.name;
        });

        for (const Named& named : entries) {
            // Also unwinds the recursion: once an inner visit stops, each outer loop stops here.
            if (over()) return;
            std::error_code status;
            // is_directory and is_regular_file look through links, so the link itself is asked
            // about separately. Skipping linked folders keeps a link to a parent from looping;
            // linked files still count.
            const bool symlink = named.entry.is_symlink(status);
            if (named.entry.is_directory(status)) {
                if (!symlink) visit(named.entry.path());
            } else if (named.entry.is_regular_file(status)) {
                consider(named.entry, named.name);
            }
        }
    }

    void consider(const fs::directory_entry& entry, const QString& name) {
        if (!isAudioName(types_, name)) return;
        std::error_code error;
        const std::uintmax_t size = entry.file_size(error);
        if (error) return;
        const fs::file_time_type modified = entry.last_write_time(error);
        if (error) return;
        const std::optional<AudioFileTags> tags = setup_.tags->tags(entry.path(), size, modified);

        const std::optional<QString> title = tags ? optionalText(tags->title) : std::nullopt;
        const std::optional<QString> artist = tags ? optionalText(tags->artist) : std::nullopt;
        const std::optional<QString> album = tags ? optionalText(tags->album) : std::nullopt;
        // The words may be spread over the fields, one matching the artist and another the title.
        const std::vector<QString> fields = {searchWords::folded(name), searchWords::folded(title.value_or(QString())),
                                             searchWords::folded(artist.value_or(QString())),
                                             searchWords::folded(album.value_or(QString()))};
        if (!searchWords::eachInSome(words_, fields)) return;
        // Without tags, or without a duration in them, the length counts as 0, so the file is
        // dropped even if its name matches. Exactly 30 seconds passes.
        const double duration = tags && tags->duration ? *tags->duration : 0.0;
        if (duration < shortestDuration) return;

        const QString path = QString::fromStdString(entry.path().native());
        const QFileInfo info(path);
        FoundSong hit;
        hit.id = QStringLiteral("file/") + path;
        // completeBaseName cuts at the last dot: "Intro.live.mp3" becomes "Intro.live".
        hit.title = title.value_or(info.completeBaseName());
        hit.artist = artist;
        hit.album = album;
        hit.duration = duration;
        hit.detail = search_.shownFolder(info.path());
        hit.origin = FoundSong::File{QUrl::fromLocalFile(path)};
        hits_.push_back(std::move(hit));
    }

    const SpotlightAudioSearch& search_;
    const Setup& setup_;
    const QStringList words_;
    const std::stop_token stop_;
    const std::optional<FolderIdentity> excluded_;
    // Initialised from setup_, which must therefore stay declared above it.
    const SearchClock::TimePoint deadline_;
    const QMimeDatabase types_;
    std::vector<FoundSong> hits_;
};

SpotlightAudioSearch::SpotlightAudioSearch(fs::path excluding) : SpotlightAudioSearch(std::move(excluding), Setup{}) {}

// Walk uses the clock and the tag cache without a null check, so both must be set here. An empty
// `excluding` stays empty and excludes nothing.
SpotlightAudioSearch::SpotlightAudioSearch(fs::path excluding, Setup setup)
    : excluding_(std::move(excluding)), setup_(std::move(setup)) {
    if (setup_.musicFolder.empty())
        setup_.musicFolder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString();
    if (setup_.homeFolder.isEmpty()) setup_.homeFolder = QDir::homePath();
    if (!setup_.clock) setup_.clock = SearchClock::steady();
    if (!setup_.tags) setup_.tags = std::make_shared<AudioTagCache>();
}

QString SpotlightAudioSearch::id() const { return QStringLiteral("files"); }

QString SpotlightAudioSearch::name() const { return macWording(QStringLiteral("Files on this Mac")); }

QString SpotlightAudioSearch::symbol() const { return QStringLiteral("folder"); }

QString SpotlightAudioSearch::shownFolder(QString folder) const {
    // A home of "/" would turn every separator into "~".
    if (!setup_.homeFolder.isEmpty() && setup_.homeFolder != QLatin1String("/"))
        folder.replace(setup_.homeFolder, QStringLiteral("~"));
    return folder;
}

QFuture<SearchAnswer> SpotlightAudioSearch::find(const QString& text, std::stop_token stop) const {
    const QStringList words = searchWords::foldedWords(text);
    // Without words the disk is left alone, and the answer is an empty list, not a failure.
    if (words.isEmpty()) return QtFuture::makeReadyFuture(SearchAnswer(std::vector<FoundSong>{}));
    return QtFuture::makeReadyFuture(SearchAnswer(Walk(*this, words, std::move(stop)).run()));
}

}  // namespace harmolade
