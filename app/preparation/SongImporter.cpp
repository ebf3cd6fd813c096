#include "app/preparation/SongImporter.h"

#include <algorithm>
#include <system_error>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "app/account/Analytics.h"
#include "app/shell/Catalog.h"
#include "app/shell/LongWork.h"
#include "app/shell/Scheduler.h"
#include "app/shell/SongLibrary.h"
#include "core/audio/AudioFileDecoder.h"
#include "shared/AppPaths.h"
#include "shared/GuitarProFile.h"
#include "shared/songfile/SongBundle.h"

namespace harmolade {

namespace fs = std::filesystem;

namespace {

Q_LOGGING_CATEGORY(lcIntake, "org.harmolade.Harmolade.intake")

// Song files and tabs are told apart by their extensions, in any case.
QString lowerExtension(const QString& path) { return QFileInfo(path).suffix().toLower(); }

bool isNewerFormat(const Error& error) {
    return error.domain == SongBundle::kErrorDomain &&
           error.code == static_cast<int>(SongBundle::BundleErrorCode::unsupportedFormat);
}

}  // namespace

SongImporter::SongImporter(SongLibrary& library, Settings& settings, Scheduler& scheduler, Analytics& analytics,
                           Catalog* catalog, QObject* parent)
    : QObject(parent),
      library_(library),
      settings_(settings),
      scheduler_(scheduler),
      analytics_(analytics),
      catalog_(catalog) {}

void SongImporter::handle(const QUrl& url) {
    const bool local = url.isLocalFile();
    const QString extension = local ? lowerExtension(url.toLocalFile()) : QString();
    if (local && guitarProExtensions().count(extension)) {
        receiveTab(url.toLocalFile().toStdString());
        return;
    }
    if (!local || extension != QLatin1String(SongBundle::fileExtension)) return;
    const IncomingSongFiles::Incoming row{Uuid::random(), std::nullopt, 0};
    incoming_.append(row);
    waiting_.push_back({row.id, url.toLocalFile().toStdString()});
    if (!running_) startNext();
}

void SongImporter::startNext() {
    if (running_ || waiting_.empty()) return;
    running_ = true;
    const Waiting next = waiting_.front();
    waiting_.pop_front();

    std::set<Uuid> before;
    for (const Song& song : library_.songs()) before.insert(song.id);
    // The row may be gone by the time a report arrives: then it changes nothing.
    QPointer<SongImporter> guard(this);
    const Uuid row = next.row;
    library_
        .importSongFile(
            next.file,
            [guard, row](const std::string& title) {
                if (guard) guard->incoming_.setTitle(row, title);
            },
            [guard, row](double fraction) {
                if (guard) guard->incoming_.setFraction(row, fraction);
            })
        .then(this, [this, next, before](const Result<Song>& result) { importEnded(next, before, result); });
}

void SongImporter::importEnded(const Waiting& file, const std::set<Uuid>& before, const Result<Song>& result) {
    if (result) {
        const Song& installed = *result;
        if (!before.count(installed.id)) analytics_.capture(AnalyticsEvent::songAdded, {{"source", "mac_file"}});
        if (auto current = library_.song(installed.id)) {
            Song updated = *current;
            updated.addedFrom = "mac";
            // The song is installed either way; only where it came from is not recorded.
            if (auto saved = library_.save(updated); !saved)
                qCWarning(lcIntake).noquote() << "Couldn't record where the song came from:"
                                              << QString::fromStdString(saved.error().message);
            reportRecording(updated);
        }
    } else if (isNewerFormat(result.error())) {
        refuse({file.file.filename().string(), kNewerFormat, false});
    } else {
        analytics_.capture(AnalyticsEvent::songAddFailed, {{"source", "mac_file"}});
        refuse({file.file.filename().string(), kNotOpened, false});
    }
    incoming_.remove(file.row);
    running_ = false;
    startNext();
}

void SongImporter::reportRecording(const Song& song) {
    if (!catalog_) return;
    const auto stems = library_.stems(song);
    const fs::path recording = library_.folder(song.id) / song.audioFileName;
    // Reading the length may decode the whole file; the report waits for it, the import does not.
    QtConcurrent::run(&longWorkPool(), [recording] { return audioDuration(recording); })
        .then(this, [catalog = catalog_, song, stems](std::optional<double> duration) {
            catalog->reportRecording(song, stems, duration);
        });
}

namespace {

constexpr int kRefusedTabCode = 1;

// The private copy of an arriving tab, or why there is none. Reads the whole file when it is a zip, so
// it runs on a worker. A tab that is not whole waits for no song: no song would take it.
Result<fs::path> keepPrivateCopy(const fs::path& file) {
    switch (tabFileState(file)) {
    case TabFileState::whole: break;
    case TabFileState::notGuitarPro: return makeError("SongImporter", SongImporter::kNotATab, kRefusedTabCode);
    case TabFileState::damaged: return makeError("SongImporter", SongLibrary::kUnreadableTab, kRefusedTabCode);
    }
    auto temporary = paths::privateTemporaryFolder();
    if (!temporary) return temporary.error();
    const fs::path folder = *temporary / "arriving-tabs";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return makeError("SongImporter", ec.message());
    const QString extension = QFileInfo(QString::fromStdString(file.string())).suffix().toLower();
    std::string name = Uuid::random().toString();
    if (!extension.isEmpty()) name += "." + extension.toStdString();
    const fs::path copy = folder / name;
    fs::copy_file(file, copy, fs::copy_options::none, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(copy, ignored);
        return makeError("SongImporter", ec.message());
    }
    return copy;
}

}  // namespace

QFuture<void> SongImporter::receiveTab(const fs::path& file) {
    // The song expected now, whenever the copy is done.
    const std::optional<Uuid> expected = ArrivingTab::expectedSongID(settings_, scheduler_.now());
    // Tabs arrive in the order they were handed over: each waits for the one before, so the newest waits last.
    auto received = std::make_shared<QPromise<void>>();
    received->start();
    arrivingFiles_.push_back({file, expected, received});
    receiveNextTab();
    return received->future();
}

void SongImporter::receiveNextTab() {
    if (receivingTab_ || arrivingFiles_.empty()) return;
    receivingTab_ = true;
    const ArrivingFile next = arrivingFiles_.front();
    arrivingFiles_.pop_front();
    QtConcurrent::run(&longWorkPool(), [file = next.file] { return keepPrivateCopy(file); })
        .then(this, [this, next](const Result<fs::path>& copy) {
            tabReceived(next.file, copy, next.expected);
            next.received->finish();
            receivingTab_ = false;
            receiveNextTab();
        });
}

void SongImporter::tabReceived(const fs::path& file, const Result<fs::path>& copy, const std::optional<Uuid>& expected) {
    if (!copy) {
        refuse({file.filename().string(),
                copy.error().code == kRefusedTabCode ? copy.error().message : "Couldn't open that tab: " + copy.error().message,
                true});
        return;
    }
    std::optional<Song> suggested;
    if (expected) suggested = library_.song(*expected);
    // A tab that was waiting is replaced; its copy stays where it is.
    arrivingTab_ = ArrivingTab{Uuid::random(), *copy, suggested};
    emit arrivingTabChanged();
}

QFuture<void> SongImporter::acceptArrivingTab(const Song& chosen, const std::string& source) {
    if (!arrivingTab_) return QtFuture::makeReadyFuture();
    // A copy: the caller's song may live in the waiting tab (its suggestion) or in a list that follows
    // the library, and both change below.
    const Song song = chosen;
    const ArrivingTab tab = *arrivingTab_;
    // The tab stops waiting before the attempt, so a failed one does not bring it back.
    arrivingTab_.reset();
    emit arrivingTabChanged();
    return library_.attachTab(tab.file, song, std::nullopt)
        .then(this, [this, song, source, tab](const Result<Song>& attached) {
            if (!attached) {
                refuse({{}, "Couldn't add the tab: " + attached.error().message, true});
            } else {
                ArrivingTab::forgetExpectation(settings_);
                analytics_.capture(AnalyticsEvent::tabAttached,
                                   {{"source", source}, {"replaced", song.tabFileName.has_value()}});
                setSongToOpen(*attached, false);
            }
            tab.deleteFile();
        });
}

void SongImporter::dismissArrivingTab() {
    if (!arrivingTab_) return;
    arrivingTab_->deleteFile();
    arrivingTab_.reset();
    emit arrivingTabChanged();
}

void SongImporter::refuse(Refusal refusal) {
    // The same file refused for the same reason again is said once.
    if (std::find(refusals_.begin(), refusals_.end(), refusal) != refusals_.end()) return;
    refusals_.push_back(std::move(refusal));
    emit failureChanged();
}

void SongImporter::clearFailure() {
    if (refusals_.empty()) return;
    refusals_.clear();
    emit failureChanged();
}

std::optional<std::string> SongImporter::failure() const {
    if (refusals_.empty()) return std::nullopt;
    std::string text;
    for (const Refusal& refusal : refusals_) {
        if (!text.empty()) text += "\n";
        text += refusal.file.empty() ? refusal.reason : "“" + refusal.file + "”: " + refusal.reason;
    }
    return text;
}

QString SongImporter::failureText() const {
    const auto text = failure();
    return text ? QString::fromStdString(*text) : QString();
}

QString SongImporter::failureTitle() const {
    if (refusals_.empty()) return {};
    const auto tabs = std::count_if(refusals_.begin(), refusals_.end(), [](const Refusal& r) { return r.tab; });
    const bool several = refusals_.size() > 1;
    if (tabs == static_cast<std::ptrdiff_t>(refusals_.size()))
        return several ? QStringLiteral("Couldn't add the tabs") : QStringLiteral("Couldn't add the tab");
    if (tabs == 0) return several ? QStringLiteral("Couldn't add the songs") : QStringLiteral("Couldn't add the song");
    return QStringLiteral("Couldn't add these files");
}

void SongImporter::setSongToOpen(std::optional<Song> song, bool afreshWhenShown) {
    songToOpen_ = std::move(song);
    songToOpenAfresh_ = afreshWhenShown;
    emit songToOpenChanged();
}

QString SongImporter::songToOpenID() const {
    return songToOpen_ ? QString::fromStdString(songToOpen_->id.toString()) : QString();
}

}  // namespace harmolade
