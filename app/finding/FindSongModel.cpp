/*
 * Turns typed text into either a video to add or a search, and the search's results into one flat
 * list of rows. Text goes from setQuery() through restartSearch() to the finder, whose changes
 * come back through sectionsUpdated(), which settles the selection before the rows are rebuilt. A
 * picked library song is only reported to onPicked; other hits go through add(). The state of an
 * add lives in an AddRun shared by its callbacks, so the add can finish after the model is
 * destroyed. Model state is changed on the main thread, to which downloads hand their progress by
 * queued calls.
 */
#include "app/finding/FindSongModel.h"

#include <atomic>
#include <system_error>

#include <QCoreApplication>
#include <QPointer>

#include "app/finding/FoundSongText.h"
#include "app/shell/LongWork.h"
#include "app/shell/Scheduler.h"
#include "core/audio/AudioFileDecoder.h"
#include "shared/sources/SourceError.h"
#include "shared/sources/SourceKind.h"

namespace harmolade {

namespace {

// Marks an add that was cancelled rather than failed: pick() sets it, and finishAdd() then shows
// no error.
const QString cancelledDomain = QStringLiteral("cancelled");

std::optional<std::string> toStd(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return text->toStdString();
}

// Empty text counts as blank. Only spaces and tabs are looked for, so any other character, a line
// break included, counts as something typed.
bool isBlank(const QString& text) {
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
    return true;
}

// Where main-thread continuations of an add run: the application, which outlives every sheet.
QObject* mainThread() { return QCoreApplication::instance(); }

}  // namespace

// One add of a picked hit: what it needs after its sheet may have closed.
struct FindSongModel::AddRun {
    // Shared ownership keeps the services alive until the last callback of the add has run, even
    // when the sheet let go of them long before.
    std::shared_ptr<FindSongServices> services;
    // Turns null when the model is destroyed, so it is tested before each use.
    QPointer<FindSongModel> model;
    // The song whose recording is to be replaced, or nothing when the hit is to become a new song.
    std::optional<Song> upgrading;
    std::function<void(const Uuid&)> onPicked;
    std::function<void()> dismiss;
    // Compared with the model's adding_, so that this add changes the progress and the adding
    // state only while they belong to its own hit.
    QString hitID;
    QString source;
    // The add's own folder for downloads. Empty means that finishAdd() has nothing to delete.
    std::filesystem::path folder;

    // The download's latest fraction, handed to the main thread; one hand-over waits at a time.
    std::atomic<double> latestProgress{0};
    // True from the moment a hand-over is queued until it begins to run on the main thread.
    std::atomic<bool> progressPosted{false};
};

FindSongModel::FindSongModel(std::shared_ptr<FindSongServices> services, Scheduler& scheduler, Setup setup,
                             QObject* parent)
    : QObject(parent), services_(std::move(services)), scheduler_(scheduler), setup_(std::move(setup)),
      finder_(longWorkPool()), searchWait_(scheduler) {
    connect(&finder_, &SongFinder::sectionsChanged, this, &FindSongModel::sectionsUpdated);
    // A server connected while the sheet is open is named in the hint at once.
    services_->watchAccounts(this, [this] { emit accountsChanged(); });
}

// Ends the search and the offer look-up, which serve only this sheet. An add under way is left to
// go on: its AddRun holds what it needs and finds the model gone through the QPointer.
FindSongModel::~FindSongModel() {
    searchWait_.cancel();
    offerStop_.request_stop();
    finder_.cancel();
}

// Text that is there already is kept. Otherwise the initial query goes before the title of the
// song being upgraded, and with neither the field stays empty.
void FindSongModel::open() {
    if (query_.isEmpty()) {
        if (setup_.initialQuery)
            query_ = *setup_.initialQuery;
        else if (setup_.upgrading)
            query_ = QString::fromStdString(setup_.upgrading->title);
        emit queryChanged();
    }
    setFieldFocused(true);
    restartSearch();
}

void FindSongModel::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit queryChanged();
    restartSearch();
    // restartSearch() rebuilds the rows only if it had an offer to clear, so they are rebuilt here
    // in any case.
    rebuildRows();
}

QString FindSongModel::title() const {
    return setup_.upgrading ? QStringLiteral("Find your copy") : QStringLiteral("Add a song");
}

QString FindSongModel::hint() const {
    std::vector<QString> names;
    for (const SourceAccount& account : services_->accounts()) names.push_back(account.name);
    return FoundSongText::hint(names, setup_.locale);
}

bool FindSongModel::showsConnectButton() const { return services_->accounts().empty(); }

// While a song is being upgraded a link is never taken for a video, so the text is searched for
// like any other.
std::optional<QString> FindSongModel::typedVideoID() const {
    if (setup_.upgrading) return std::nullopt;
    return YouTubeLink::videoID(query_, services_->videoService());
}

QString FindSongModel::showing() const {
    if (typedVideoID()) return QStringLiteral("video");
    if (!isBlank(query_)) return QStringLiteral("results");
    return QStringLiteral("hint");
}

void FindSongModel::setFieldFocused(bool focused) {
    if (focused == fieldFocused_) return;
    fieldFocused_ = focused;
    emit fieldFocusedChanged();
}

// Made afresh for each search, so that it covers the songs and accounts of that moment. The own
// library is left out when upgrading, and an account that yields no client is skipped.
SongSearchProviders FindSongModel::providers() const {
    SongSearchProviders list;
    if (!setup_.upgrading) list.push_back(services_->libraryProvider(services_->songs()));
    list.push_back(services_->musicProvider());
    for (const SourceAccount& account : services_->accounts())
        if (auto client = services_->client(account)) list.push_back(services_->serverProvider(std::move(client)));
    list.push_back(services_->filesProvider());
    return list;
}

// Stops the waiting search as well as the running one and removes the old offer, so nothing of the
// previous text goes on. Since each change of the text comes through here, a search starts only
// once typing has paused for typingPause. A typed video needs no search, so none is scheduled.
void FindSongModel::restartSearch() {
    searchWait_.cancel();
    finder_.cancel();
    setITunesOffer(std::nullopt);
    if (typedVideoID()) return;
    searchWait_.restart(typingPause, [this] {
        emit accountsChanged();  // accounts connected meanwhile take part, and the hint names them
        (void)finder_.search(query_, providers());
    });
}

// The hits that can be chosen, in the order of the sections. The pointers lead into the finder's
// own sections and hold only until those change, so the list must be used at once and not stored.
std::vector<FindSongModel::Selectable> FindSongModel::selectableHits() const {
    std::vector<Selectable> list;
    for (const auto& section : finder_.sections())
        for (const FoundSong& hit : section.hits())
            if (!hit.isUnavailable()) list.push_back({&hit, &section});
    return list;
}

void FindSongModel::sectionsUpdated() {
    // The selection is settled before sectionsChanged goes out, so listeners do not find a chosen
    // hit that has gone. It rebuilds the rows only when the choice changes, hence the rebuild at
    // the end for the new sections themselves.
    followSelection();
    updatePurchaseHint();
    emit sectionsChanged();
    rebuildRows();
}

// Keeps the user's choice for as long as that hit can be selected, however far it moves as more
// results arrive. Otherwise the first selectable hit is chosen, or nothing if there is none.
void FindSongModel::followSelection() {
    const auto hits = selectableHits();
    if (chosen_)
        for (const auto& s : hits)
            if (s.hit->id == *chosen_) return;
    setChosen(hits.empty() ? std::nullopt : std::optional<QString>(hits.front().hit->id));
}

// Looks for an offer when the search turns out to have found nothing, and only at that change:
// this runs at every update of the sections, and the early return keeps it from asking again each
// time.
void FindSongModel::updatePurchaseHint() {
    const bool nothing = finder_.nothingFound();
    if (nothing == nothingFound_) return;
    nothingFound_ = nothing;
    // A new value restarts the look-up: an answer of the task before is dropped.
    offerStop_.request_stop();
    offerStop_ = std::stop_source();
    // A stop request may come too late for an answer already on its way, so the answer is also
    // checked against this number before it is shown.
    const quint64 generation = ++offerGeneration_;
    if (!nothing) return;
    services_->iTunesOffer(finder_.query(), FoundSongText::region(setup_.locale), offerStop_.get_token())
        .then(this, [this, generation](const std::optional<BuyOptions::Offer>& offer) {
            if (generation == offerGeneration_) setITunesOffer(offer);
        });
}

// Moves by `step` and halts at the ends instead of wrapping round. With three ids and the second
// chosen, a step of 1 gives index 2, and another stays at 2. Without a known choice it starts
// outside the list: a step of 1 gives -1 + 1 = 0, the first, and a step of -1 gives 3 - 1 = 2, the
// last.
std::optional<QString> FindSongModel::nextSelection(const std::vector<QString>& ids,
                                                    const std::optional<QString>& chosen, int step) {
    if (ids.empty()) return std::nullopt;
    const int count = static_cast<int>(ids.size());
    int position = -1;
    if (chosen)
        if (auto found = std::find(ids.begin(), ids.end(), *chosen); found != ids.end())
            position = static_cast<int>(found - ids.begin());
    if (position < 0) position = step > 0 ? -1 : count;
    return ids[static_cast<std::size_t>(std::clamp(position + step, 0, count - 1))];
}

void FindSongModel::moveSelection(int step) {
    if (step == 0) return;
    std::vector<QString> ids;
    for (const auto& s : selectableHits()) ids.push_back(s.hit->id);
    if (ids.empty()) return;
    setChosen(nextSelection(ids, chosen_, step));
}

// A typed video goes before the selection, which may still come from an earlier search. Otherwise
// the chosen hit is picked, unless an add is already running.
void FindSongModel::submit() {
    if (const auto video = typedVideoID()) {
        addVideo(*video);
        return;
    }
    if (adding_ || !chosen_) return;
    for (const auto& s : selectableHits())
        if (s.hit->id == *chosen_) {
            // Copies: picking may change the sections.
            const FoundSong hit = *s.hit;
            const SongFinder::Section section = *s.section;
            pick(hit, section);
            return;
        }
}

void FindSongModel::importAudioFile() {
    close(this, setup_.dismiss);
    // The sheet is gone by then: the work holds only the services.
    scheduler_.singleShot(pickerDelay, nullptr, [services = services_] { services->pickAudioFile(); });
}

void FindSongModel::openSettings() { services_->openSettings(); }

void FindSongModel::cancel() {
    close(this, setup_.dismiss);
}

void FindSongModel::clearError() { setError(std::nullopt); }

void FindSongModel::activateRow(int row) {
    const auto& list = rows_.rows();
    if (row < 0 || row >= static_cast<int>(list.size())) return;
    const FindSongRow& target = list[static_cast<std::size_t>(row)];
    switch (target.kind) {
    case FindSongRow::Kind::hit: {
        if (adding_ || target.unavailable) return;  // the rows are disabled meanwhile
        const auto& sections = finder_.sections();
        if (target.section < 0 || target.section >= static_cast<int>(sections.size())) return;
        // The target lies in rows_, which picking can rebuild at once through setAdding(). Section
        // and hit are therefore copied out first, and `hits` below refers to this copy.
        const SongFinder::Section section = sections[static_cast<std::size_t>(target.section)];
        const auto& hits = section.hits();
        if (target.hit < 0 || target.hit >= static_cast<int>(hits.size())) return;
        const FoundSong hit = hits[static_cast<std::size_t>(target.hit)];
        pick(hit, section);
        return;
    }
    case FindSongRow::Kind::connect: openSettings(); return;
    case FindSongRow::Kind::iTunesOffer:
    case FindSongRow::Kind::storeLink: {
        const QString scheme = target.url.scheme().toLower();
        // An address of another kind is dropped in silence, so its row does nothing.
        if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) services_->openUrl(target.url);
        return;
    }
    default: return;
    }
}

void FindSongModel::addTypedVideo() {
    if (const auto video = typedVideoID()) addVideo(*video);
}

// Chooses by the hit's origin. A library song needs no add: the sheet closes and its id is
// reported. A file and a server track differ only in the Fetch they give to add(), which has to
// deliver a local path with title and artist.
void FindSongModel::pick(const FoundSong& hit, const SongFinder::Section& section) {
    if (const auto* library = std::get_if<FoundSong::Library>(&hit.origin)) {
        // Callback and id are taken out before close(), so nothing is read from the model or the
        // hit after it.
        const auto onPicked = setup_.onPicked;
        const Uuid id = library->songID;
        close(this, setup_.dismiss);
        if (onPicked) onPicked(id);
        return;
    }
    if (const auto* file = std::get_if<FoundSong::File>(&hit.origin)) {
        Fetched fetched{file->url.toLocalFile().toStdString(), hit.title, hit.artist};
        // The file is used where it lies and the add's folder stays unused. finishAdd() deletes
        // only that folder, so the user's file is not touched.
        add(hit, QStringLiteral("file"), [fetched](const std::filesystem::path&, const FileDownloader::Progress&) {
            return QtFuture::makeReadyFuture(Result<Fetched>(fetched));
        });
        return;
    }
    if (const auto* server = std::get_if<FoundSong::Server>(&hit.origin)) {
        std::optional<SourceAccount> account;
        // A server's section bears its account's id as text, which leads from the hit back to the
        // account. The accounts are read again because they may have changed since the search.
        for (const SourceAccount& candidate : services_->accounts())
            if (QString::fromStdString(candidate.id.toString()) == section.id) account = candidate;
        if (!account) return;  // removed after the search
        std::shared_ptr<const MusicSourceClient> client = services_->client(*account);
        if (!client) return;  // its secret is gone
        const QString source = QStringLiteral("server_") + QString::fromUtf8(rawValue(account->kind)).toLower();
        const SourceTrack track = server->track;
        add(hit, source,
            [services = services_, client, track](const std::filesystem::path& folder,
                                                  FileDownloader::Progress progress) {
                return services->download(*client, track, folder, std::move(progress))
                    .then([track](const SourceResult<std::filesystem::path>& result) -> Result<Fetched> {
                        if (result.ok()) {
                            // Checked here, off the main thread, as the server's failure: a track whose bytes
                            // are no audio (an error page, a format FFmpeg lacks) is not added.
                            if (!decodedAudioDuration(result.value())) {
                                // The error code keeps a failed removal from throwing. What is
                                // left behind goes with the folder in finishAdd().
                                std::error_code ignored;
                                std::filesystem::remove(result.value(), ignored);
                                return makeError("download", SourceError::notAudio().text().toStdString());
                            }
                            return Fetched{result.value(), track.title,
                                           track.artist ? std::optional<QString>(*track.artist) : std::nullopt};
                        }
                        if (result.isCancelled()) return makeError(cancelledDomain.toStdString(), "cancelled");
                        return makeError("download", result.failureText().toStdString());
                    });
            });
        return;
    }
    // Device items and unavailable hits cannot be added.
}

// Fetches the audio, then either imports it as a new song or puts it in place of the upgraded
// song's recording. Each way out goes through finishAdd(), which deletes the folder and enables
// the rows again; only after success is the sheet closed and the song reported.
void FindSongModel::add(const FoundSong& hit, const QString& source, Fetch fetch) {
    setAdding(hit.id);
    progress_ = 0;
    emit progressChanged();
    // The rows built by setAdding() above may still show the fraction of the previous add, so they
    // are built again with 0.
    rebuildRows();

    auto run = std::make_shared<AddRun>();
    run->services = services_;
    run->model = this;
    run->upgrading = setup_.upgrading;
    run->onPicked = setup_.onPicked;
    run->dismiss = setup_.dismiss;
    run->hitID = hit.id;
    run->source = source;

    // Queued, so the work starts after this call has returned and belongs to the application, not
    // to the model. The model may be gone by then, so the function captures `run` and not `this`.
    QMetaObject::invokeMethod(
        mainThread(),
        [run, fetch = std::move(fetch)] {
            const auto base = run->services->temporaryFolder();
            if (!base.ok()) return finishAdd(run, base.error());
            // A random name gives each add a folder of its own, so deleting it at the end cannot
            // take another add's files.
            run->folder = *base / Uuid::random().toString();
            std::error_code code;
            std::filesystem::create_directories(run->folder, code);
            if (code) {
                // With the path cleared, finishAdd() has nothing to delete and only reports the
                // error.
                run->folder.clear();
                return finishAdd(run, makeError("files", code.message()));
            }
            // The download reports from its own thread; the fraction is written on the main thread
            // only, and fractions that arrive faster than it takes them are merged.
            auto progress = [run](double fraction) {
                run->latestProgress = fraction;
                // The fraction is stored before this test. If a hand-over is already waiting, it
                // will read the newer value, and no second one is queued.
                if (run->progressPosted.exchange(true)) return;
                QMetaObject::invokeMethod(
                    mainThread(),
                    [run] {
                        // Reset before the fraction is read: one that arrives from here on queues
                        // a new hand-over. Reset after the read, a fraction stored in between
                        // would wait for the next report, and the last one would be lost.
                        run->progressPosted = false;
                        FindSongModel* model = run->model.data();
                        if (model && model->adding_ == run->hitID) model->setProgress(run->latestProgress);
                    },
                    Qt::QueuedConnection);
            };
            fetch(run->folder, progress).then(mainThread(), [run](const Result<Fetched>& fetched) {
                if (!fetched.ok()) return finishAdd(run, fetched.error());
                const Fetched& audio = *fetched;
                FindSongServices& services = *run->services;
                if (!run->upgrading) {
                    // The download's folder stays until the import has copied the file in.
                    services.importFile(audio.file, toStd(audio.title), toStd(audio.artist), run->source.toStdString())
                        .then(mainThread(), [run](const Result<Song>& song) {
                            if (!song.ok()) return finishAdd(run, song.error());
                            finishAdd(run, std::nullopt);
                            // close() does nothing if the sheet has gone, but the new song is
                            // reported to onPicked all the same.
                            close(run->model.data(), run->dismiss);
                            if (run->onPicked) run->onPicked(song->id);
                        });
                    return;
                }
                // The download's folder stays until the recording has been copied in.
                services.replaceAudio(audio.file, *run->upgrading).then(mainThread(), [run](const Result<Song>& updated) {
                    if (!updated.ok()) return finishAdd(run, updated.error());
                    FindSongServices& upgrader = *run->services;
                    upgrader.capture(AnalyticsEvent::songAdded, {{"source", run->source.toStdString()},
                                                                 {"replaced_video", true},
                                                                 {"environment", std::string("production")}});
                    // Prepares the song as replaceAudio() returned it, not the copy from when the
                    // sheet was opened.
                    upgrader.prepare(*updated);
                    finishAdd(run, std::nullopt);
                    close(run->model.data(), run->dismiss);
                    if (run->onPicked) run->onPicked(updated->id);
                });
            });
        },
        Qt::QueuedConnection);
}

// Static, with the model as an argument, because an add may end after the sheet has. A null model
// means that there is nothing left to dismiss, so `dismiss` is not called either.
void FindSongModel::close(FindSongModel* model, const std::function<void()>& dismiss) {
    if (!model) return;  // closed already
    if (dismiss) dismiss();
    emit model->dismissRequested();
}

// Ends an add, with or without a failure. The folder goes first, before the check for the model,
// so it is deleted even when the sheet has closed. Callers reach this only once the import or
// replacement has completed, since the file is read from that folder until then.
void FindSongModel::finishAdd(const std::shared_ptr<AddRun>& run, std::optional<Error> failure) {
    if (!run->folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(run->folder, ignored);
        run->folder.clear();
    }
    FindSongModel* model = run->model.data();
    if (!model) return;  // the sheet closed: a failure is not shown
    if (failure && failure->domain != cancelledDomain.toStdString())
        model->setError(QString::fromStdString(failure->message));
    // Clearing the state rebuilds the rows, which makes the hits available again, also after a
    // failure.
    if (model->adding_ == run->hitID) model->setAdding(std::nullopt);
}

// Keeps the fraction between 0 and 1, so a report of 1.2 is shown as 1. Each change rebuilds all
// the rows, which is why an unchanged value stops here.
void FindSongModel::setProgress(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction == progress_) return;
    progress_ = fraction;
    emit progressChanged();
    rebuildRows();
}

// Looks the video up for its title and author and then adds it; there is no file to download, so
// no AddRun is needed. The callbacks hold copies instead of `this`: if the sheet closes meanwhile,
// the song is still added and reported, and only the error text is dropped.
void FindSongModel::addVideo(const QString& videoID) {
    auto services = services_;
    QPointer<FindSongModel> model(this);
    auto onPicked = setup_.onPicked;
    auto dismiss = setup_.dismiss;
    const AnalyticsProperties properties{{"source", std::string("youtube_video")},
                                         {"environment", std::string("production")}};
    services->lookUpVideo(videoID).then(
        mainThread(), [services, model, onPicked, dismiss, properties, videoID](const Result<VideoInfo>& info) {
            // Captures by reference, which holds only because it is called within this
            // continuation and never kept.
            auto fail = [&](const Error& error) {
                services->capture(AnalyticsEvent::songAddFailed, properties);
                if (model) model->setError(QString::fromStdString(error.message));
            };
            if (!info.ok()) return fail(info.error());
            const auto song = services->addVideo(videoID.toStdString(), info->title.toStdString(),
                                                 toStd(info->author));
            if (!song.ok()) return fail(song.error());
            services->capture(AnalyticsEvent::songAdded, properties);
            close(model.data(), dismiss);
            if (onPicked) onPicked(song->id);
        });
}

// Like the setters below, returns early on an equal value, so that signals and rebuilds follow
// real changes only.
void FindSongModel::setChosen(std::optional<QString> chosen) {
    if (chosen == chosen_) return;
    chosen_ = std::move(chosen);
    emit chosenChanged();
    rebuildRows();
}

void FindSongModel::setAdding(std::optional<QString> adding) {
    if (adding == adding_) return;
    adding_ = std::move(adding);
    emit addingChanged();
    rebuildRows();
}

void FindSongModel::setError(std::optional<QString> error) {
    if (error == error_) return;
    error_ = std::move(error);
    emit errorChanged();
}

// Has no signal of its own: the offer reaches the view only as a row.
void FindSongModel::setITunesOffer(std::optional<BuyOptions::Offer> offer) {
    if (offer == iTunesOffer_) return;
    iTunesOffer_ = std::move(offer);
    rebuildRows();
}

// Builds the whole list again from the finder, the selection, the add and the offer, so whatever
// changes one of these has to call it. Sections come first, each as a header with its hits or its
// failure, then the ways to buy when nothing was found.
void FindSongModel::rebuildRows() {
    std::vector<FindSongRow> list;
    const auto& sections = finder_.sections();
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const auto& section = sections[s];
        const auto* failed = std::get_if<SongFinder::Section::Failed>(&section.state);
        if (!failed && section.hits().empty()) continue;  // still searching, or nothing found
        FindSongRow header;
        header.kind = FindSongRow::Kind::header;
        // The prefix keeps the header's key apart from that of the failure row, which is built
        // from the same section id.
        header.key = QStringLiteral("header/") + section.id;
        header.title = section.name;
        header.symbol = section.symbol;
        list.push_back(header);
        if (failed) {
            FindSongRow message;
            message.kind = FindSongRow::Kind::failure;
            message.key = QStringLiteral("failure/") + section.id;
            message.title = failed->text;
            list.push_back(message);
            continue;
        }
        const auto& hits = section.hits();
        for (std::size_t h = 0; h < hits.size(); ++h) {
            const FoundSong& hit = hits[h];
            FindSongRow row;
            row.kind = FindSongRow::Kind::hit;
            row.key = hit.id;
            row.title = hit.title;
            row.subtitle = FoundSongText::artistAndAlbum(hit);
            row.detail = FoundSongText::detailLine(hit);
            row.trailing = FoundSongText::duration(hit.duration).value_or(QString());
            row.artworkURL = hit.artworkURL.value_or(QUrl());
            row.hasArtwork = true;
            row.unavailable = hit.isUnavailable();
            row.opensSong = std::holds_alternative<FoundSong::Library>(hit.origin);
            row.chosen = chosen_ == hit.id;
            // One add at a time: while one runs, every hit's row is disabled, not only the one
            // being added.
            row.enabled = !adding_ && !row.unavailable;
            row.adding = adding_ == hit.id;
            row.progress = row.adding ? progress_ : 0;
            // Positions in the finder's lists, not in the rows, for activateRow() to find the hit
            // again. If section 0 is empty and section 1 has two hits, the second hit is row 2
            // after the header and the first hit, but carries section 1 and hit 1.
            row.section = static_cast<int>(s);
            row.hit = static_cast<int>(h);
            list.push_back(row);
        }
    }
    if (finder_.nothingFound()) {
        const QString text = finder_.query();
        FindSongRow header;
        header.kind = FindSongRow::Kind::header;
        header.key = QStringLiteral("header/buy");
        header.title = QStringLiteral("Buy it");
        list.push_back(header);
        FindSongRow headline;
        headline.kind = FindSongRow::Kind::buyHeadline;
        headline.key = QStringLiteral("buy/headline");
        headline.title = FoundSongText::notInYourMusic(text);
        list.push_back(headline);
        FindSongRow connectRow;
        connectRow.kind = FindSongRow::Kind::connect;
        connectRow.key = QStringLiteral("buy/connect");
        connectRow.title = QStringLiteral("Connect a music server\u2026");
        list.push_back(connectRow);
        // The offer is looked up separately and may come later or not at all. When it comes,
        // setITunesOffer() rebuilds the rows and it takes its place between the connect row and
        // the store links.
        if (iTunesOffer_) {
            FindSongRow offer;
            offer.kind = FindSongRow::Kind::iTunesOffer;
            offer.key = QStringLiteral("buy/") + iTunesOffer_->id();
            offer.title = iTunesOffer_->title;
            offer.subtitle = iTunesOffer_->artist.value_or(QString());
            offer.trailing = FoundSongText::offerPrice(*iTunesOffer_);
            offer.artworkURL = iTunesOffer_->artworkURL.value_or(QUrl());
            offer.hasArtwork = true;
            offer.url = iTunesOffer_->url;
            list.push_back(offer);
        }
        // These links are made from the search text alone, so they are there without waiting for
        // an answer.
        for (const auto& search : services_->storeSearches(text)) {
            FindSongRow link;
            link.kind = FindSongRow::Kind::storeLink;
            link.key = QStringLiteral("buy/") + search.id();
            link.title = search.title;
            link.url = search.url;
            list.push_back(link);
        }
        FindSongRow footer;
        footer.kind = FindSongRow::Kind::buyFooter;
        footer.key = QStringLiteral("buy/footer");
        footer.title = QStringLiteral("iTunes purchases show up in your Music library once downloaded. Bandcamp and "
                                      "Amazon downloads are found in your files.");
        list.push_back(footer);
    }
    rows_.setRows(std::move(list));
}

}  // namespace harmolade
