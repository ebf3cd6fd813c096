/*
 * Joins the song library, the importer, the settings and the account to the library window: their
 * signals come in here, and the list, the selection and the detail pane follow. Changes to the
 * songs, the search, the order, the suggestions or the number of installations end in
 * rebuildList(), which computes the rows afresh. The selection is kept as a song id, not a row, so
 * it survives a rebuild, and updateDetail() makes the pane's object match it. Opening a song the
 * importer announces waits until viewShown() has run.
 */
#include "app/library/LibraryViewModel.h"

#include <QTimer>

#include "app/account/AccountStore.h"
#include "app/library/EditSongInfo.h"
#include "app/library/FileRevealer.h"
#include "app/library/LibrarySettings.h"
#include "app/preparation/SongImporter.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/AppCommands.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "shared/AudioFileTypes.h"

namespace harmolade {

namespace fs = std::filesystem;

// The importer must supply its incoming rows, which are dereferenced here; services_.adding may be
// null. The tour reads the query and selects songs through functions on this object.
LibraryViewModel::LibraryViewModel(LibraryServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      list_(services_.library, services_.preparer, *services_.importer.incomingRows(), services_.adding),
      suggestions_(services_.suggestions, services_.analytics),
      tour_(services_.library, services_.settings, services_.analytics, [this] { return query_; },
            [this](const Uuid& song) { select(song); }) {
    // The rows and the pane are brought up to date before songsChanged() goes out, so its handlers
    // read the current state.
    connect(&services_.library, &SongLibrary::songsChanged, this, [this] {
        rebuildList();
        updateDetail();
        emit songsChanged();
    });
    connect(services_.importer.incomingRows(), &IncomingSongFiles::countChanged, this, &LibraryViewModel::rebuildList);
    if (services_.adding)
        connect(services_.adding, &IncomingSongFiles::countChanged, this, &LibraryViewModel::rebuildList);
    connect(&suggestions_, &LibrarySuggestions::changed, this, &LibraryViewModel::rebuildList);
    // setGrouping() and setSort() only store a text; the list follows through this signal. Other
    // keys return early, which spares the list a model reset.
    connect(&services_.settings, &Settings::changed, this, [this](const QString& key) {
        if (key != keys::libraryGrouping.qName() && key != keys::librarySort.qName()) return;
        rebuildList();
        emit orderChanged();
    });
    connect(&services_.importer, &SongImporter::failureChanged, this, &LibraryViewModel::importerFailureChanged);
    connect(&services_.importer, &SongImporter::songToOpenChanged, this, &LibraryViewModel::songToOpenChanged);
    connect(&services_.account, &AccountStore::accountChanged, this, [this] {
        emit accountChanged();
        followSignIn();
    });
    rebuildList();
}

LibraryViewModel::~LibraryViewModel() = default;

QString LibraryViewModel::selection() const {
    return selection_ ? QString::fromStdString(selection_->toString()) : QString();
}

void LibraryViewModel::select(const QString& songId) { select(songOf(songId)); }

// selection_ changes before the signals, so handlers that read selection() or selectedRow() get
// the new song. Selecting the same song again does nothing, which is why songToOpenChanged()
// clears the selection to open a song afresh.
void LibraryViewModel::select(const std::optional<Uuid>& song) {
    if (selection_ == song) return;
    selection_ = song;
    emit selectionChanged();
    emit selectedRowChanged();
    updateDetail();
    // The click that selected may have left the keys in the search field; they belong to the song.
    QTimer::singleShot(0, this, &LibraryViewModel::clearFocusRequested);
}

// Past either end there is no next song and the selection stays. With nothing selected, a step
// lands on the first or last song.
void LibraryViewModel::selectAdjacent(int step) {
    if (const auto next = list_.songAfter(selection_, step)) select(next);
}

int LibraryViewModel::selectedRow() const { return selection_ ? list_.rowOf(*selection_) : -1; }

// query_ is set before the tour is told, because the tour reads it through the function it got in
// the constructor.
void LibraryViewModel::setQuery(const QString& query) {
    if (query_ == query) return;
    query_ = query;
    emit queryChanged();
    tour_.queryChanged();
    rebuildList();
}

QString LibraryViewModel::grouping() const { return LibraryOrder::rawText(order().grouping); }
QString LibraryViewModel::sort() const { return LibraryOrder::rawText(order().sort); }

// A text that names no choice is dropped, so a value such as "artists" in lower case leaves the
// stored one alone.
void LibraryViewModel::setGrouping(const QString& rawText) {
    if (LibraryOrder::groupingFromRawText(rawText)) services_.settings.setValue(keys::libraryGrouping, rawText);
}

void LibraryViewModel::setSort(const QString& rawText) {
    if (LibraryOrder::sortFromRawText(rawText)) services_.settings.setValue(keys::librarySort, rawText);
}

QStringList LibraryViewModel::groupings() const {
    QStringList texts;
    for (auto grouping : LibraryOrder::allGroupings) texts << LibraryOrder::rawText(grouping);
    return texts;
}

QStringList LibraryViewModel::sorts() const {
    QStringList texts;
    for (auto sort : LibraryOrder::allSorts) texts << LibraryOrder::rawText(sort);
    return texts;
}

// Read from the settings at each call, so there is no second copy to keep in step.
LibraryOrder LibraryViewModel::order() const {
    return LibraryOrder::fromStoredTexts(services_.settings.value(keys::libraryGrouping),
                                         services_.settings.value(keys::librarySort), query_);
}

bool LibraryViewModel::showsGrouping() const { return !services_.library.songs().empty(); }

QString LibraryViewModel::emptyTitle() const {
    return services_.library.songs().empty() ? QStringLiteral("Add your first song") : QStringLiteral("Pick a song");
}

QString LibraryViewModel::emptyText() const {
    return QStringLiteral(
        "Find a song in your music library, your files or your music server, or drop an audio file here. "
        "Harmolade splits it into vocals, guitar, bass, drums, piano and the rest, and the tab follows along.");
}

void LibraryViewModel::addAudioFiles(const QList<QUrl>& files) {
    if (!services_.addAudioFile) return;
    std::vector<QFuture<Result<Song>>> adds;
    for (const QUrl& file : files)
        if (file.isLocalFile()) adds.push_back(services_.addAudioFile(fs::path(file.toLocalFile().toStdString())));
    // Only the last song added is selected, so the panes of the others are never built. The additions
    // end in the order they were asked for.
    auto added = std::make_shared<std::optional<Uuid>>();
    for (std::size_t i = 0; i < adds.size(); ++i) {
        const bool last = i + 1 == adds.size();
        // The shared id holds the latest success. With three files of which the third fails, it
        // still names the second when the last callback runs, and the second is selected; if all
        // fail, the selection stays. Passing this as the context runs the callback in this
        // object's thread and drops it once the object is gone.
        adds[i].then(this, [this, added, last](const Result<Song>& song) {
            if (song)
                *added = song->id;
            else
                setImportError(QString::fromStdString(song.error().message));
            if (last && *added) select(*added);
        });
    }
}

void LibraryViewModel::addAudioFile(const QUrl& file) { addAudioFiles({file}); }

// Audio files are gathered into one addAudioFiles() call, so the whole drop ends in one selection.
// Other local files go to the importer one by one, and URLs that are not local are skipped. The
// result is true whatever was dropped, as nothing has been looked at yet.
bool LibraryViewModel::openDropped(const QList<QUrl>& urls) {
    // Decided on the next turn, so the drop itself ends at once however long a copy takes.
    QTimer::singleShot(0, this, [this, urls] {
        QList<QUrl> audio;
        for (const QUrl& url : urls) {
            if (!url.isLocalFile()) continue;
            if (isAudioFile(url))
                audio << url;
            else
                services_.importer.handle(url);
        }
        if (!audio.isEmpty()) addAudioFiles(audio);
    });
    return true;
}

void LibraryViewModel::setImportError(const QString& message) {
    if (importError_ == message) return;
    importError_ = message;
    emit importErrorChanged();
}

void LibraryViewModel::clearImportError() { setImportError(QString()); }

void LibraryViewModel::setDeleteError(const QString& message) {
    if (deleteError_ == message) return;
    deleteError_ = message;
    emit deleteErrorChanged();
}

void LibraryViewModel::clearDeleteError() { setDeleteError(QString()); }

QString LibraryViewModel::importerFailure() const { return services_.importer.failureText(); }

QString LibraryViewModel::importerFailureTitle() const { return services_.importer.failureTitle(); }

void LibraryViewModel::clearImporterFailure() { services_.importer.clearFailure(); }

// Preparation is cancelled and the selection cleared first, so the detail pane is let go before
// the library removes the song. If the removal fails, the song stays unselected and the error text
// is set.
void LibraryViewModel::deleteSong(const QString& songId) {
    const auto id = songOf(songId);
    if (!id) return;
    const auto song = services_.library.song(*id);
    if (!song) return;
    services_.preparer.cancel(*id);
    if (selection_ == id) select(std::nullopt);
    if (auto removed = services_.library.remove(*song); !removed)
        setDeleteError(QString::fromStdString(removed.error().message));
}

void LibraryViewModel::showInFileManager(const QString& songId) {
    if (const auto id = songOf(songId)) services_.revealer.reveal(services_.library.folder(*id), {});
}

void LibraryViewModel::editInfo(const QString& songId) {
    const auto id = songOf(songId);
    const auto song = id ? services_.library.song(*id) : std::nullopt;
    if (!song) return;
    // deleteLater() keeps the old object until the event loop runs again, so views can read it
    // until editingChanged() hands them the new one.
    if (editing_) editing_->deleteLater();
    editing_ = new EditSongInfo(services_.library, *song, this);
    emit editingChanged();
}

void LibraryViewModel::editingClosed() {
    if (!editing_) return;
    editing_->deleteLater();
    editing_ = nullptr;
    emit editingChanged();
}

QObject* LibraryViewModel::editingObject() const { return editing_.data(); }

void LibraryViewModel::setShowingAccount(bool showing) {
    if (showingAccount_ == showing) return;
    showingAccount_ = showing;
    emit showingAccountChanged();
}

QString LibraryViewModel::accountText() const {
    return services_.account.isSignedIn() ? services_.account.email() : QStringLiteral("Account");
}

void LibraryViewModel::viewShown() {
    shown_ = true;
    // Noted so that followSignIn() loads again only when the sign-in state differs from the one
    // this load saw.
    signedIn_ = services_.account.isSignedIn();
    loadSuggestions();
    // An empty stored instrument means the question is unanswered; the flag keeps a second call
    // from asking twice.
    if (services_.settings.value(keys::playerInstrument).isEmpty() && !askingInstrument_) {
        question_ = new InstrumentQuestionModel(services_.settings, services_.analytics, services_.linkListening, this);
        connect(question_, &InstrumentQuestionModel::dismissRequested, this, &LibraryViewModel::instrumentQuestionClosed);
        askingInstrument_ = true;
        emit askingInstrumentChanged();
    }
    // songToOpenChanged() ignores a song announced before the view was shown, so it is picked up
    // here.
    if (services_.importer.songToOpen()) songToOpenChanged();
}

// Closing without an answer stores guitar, so the next viewShown() does not ask again. A second
// call finds the flag down and returns.
void LibraryViewModel::instrumentQuestionClosed() {
    if (!askingInstrument_) return;
    askingInstrument_ = false;
    if (services_.settings.value(keys::playerInstrument).isEmpty())
        services_.settings.setValue(keys::playerInstrument, rawValue(Instrument::guitar));
    // The question's own signal may be what called this, so the object must outlive the call.
    if (question_) question_->deleteLater();
    question_ = nullptr;
    emit askingInstrumentChanged();
}

void LibraryViewModel::loadSuggestions() { suggestions_.load(); }

// The query is set before the sheet is asked for, so the title is there when it opens. A row that
// shows no suggestion does nothing.
void LibraryViewModel::suggestionTapped(int row) {
    const auto suggestion = list_.suggestionAt(row);
    if (!suggestion) return;
    suggestions_.tapped(*suggestion);
    findQuery_ = QString::fromStdString(suggestion->title);
    emit findQueryChanged();
    services_.commands.setShowFind(true);
}

void LibraryViewModel::findClosed() {
    services_.commands.setShowFind(false);
    // Emptied so that a later search does not start with the title of an earlier suggestion.
    if (!findQuery_.isEmpty()) {
        findQuery_.clear();
        emit findQueryChanged();
    }
    loadSuggestions();
}

void LibraryViewModel::findPicked(const QString& songId) { select(songId); }

QStringList LibraryViewModel::audioNameFilters() const { return harmolade::audioNameFilters(); }

// Suggestions appear only while the search field is empty. The selected song's row can move though
// the song stays the same, for example from 4 to 5 when a row is added above it, so
// selectedRowChanged() goes out after each rebuild.
void LibraryViewModel::rebuildList() {
    list_.rebuild(order(), query_.isEmpty() ? suggestions_.visible(services_.library.songs())
                                            : std::vector<Catalog::Suggestion>{});
    emit selectedRowChanged();
}

// Makes the pane's object match the selection: dropped when the library has no such song, replaced
// for another song, and kept with fresh data when the id is the same.
void LibraryViewModel::updateDetail() {
    const auto song = selection_ ? services_.library.song(*selection_) : std::nullopt;
    if (detail_ && (!song || detail_->song().id != song->id)) {
        detail_->deleteLater();
        detail_ = nullptr;
        // When another song follows, the signal waits until its pane exists, so views see one
        // change with no empty pane between.
        if (!song) emit detailChanged();
    }
    if (!song) return;
    if (detail_) {
        detail_->setSong(*song);
        return;
    }
    detail_ = new SongDetail({services_.library, services_.analytics, services_.revealer, services_.writer, services_.outbox},
                             *song, this);
    emit detailChanged();
}

void LibraryViewModel::songToOpenChanged() {
    if (!shown_) return;  // the view opens it when it comes on screen
    const auto& wanted = services_.importer.songToOpen();
    if (!wanted) return;
    // Copied because wanted refers to the importer's own value, which the timer step below resets.
    const Uuid id = wanted->id;
    const bool afresh = services_.importer.songToOpenAfreshWhenShown();
    // On timers, not queued calls, which run back to back with the rest of their turn: the step that
    // announced the song (an addition's end), the closed screen's deletion and the opening each get a
    // turn of their own.
    QTimer::singleShot(1, this, [this, id, afresh] {
        // Cleared before the selection changes, so the request is carried out once and a later
        // viewShown() does not repeat it.
        services_.importer.setSongToOpen(std::nullopt);
        if (selection_ != id) return select(id);  // the detail pane stays and shows the new song
        // A new tab only: the open screen takes it in place.
        if (!afresh) return;
        // The song shown already opens afresh: one turn with nothing selected, then the song.
        select(std::nullopt);
        QTimer::singleShot(1, this, [this, id] { select(id); });
    });
}

// The account can change while the sign-in state stays the same; only a flip loads. Signing out
// loads too, which empties the list. Before the view is shown the flip is just noted, since
// viewShown() loads by itself.
void LibraryViewModel::followSignIn() {
    const bool signedIn = services_.account.isSignedIn();
    if (signedIn == signedIn_) return;
    signedIn_ = signedIn;
    if (shown_) loadSuggestions();
}

// Empty text means no song, so select() with an empty text clears the selection.
std::optional<Uuid> LibraryViewModel::songOf(const QString& songId) const {
    if (songId.isEmpty()) return std::nullopt;
    return Uuid::parse(songId.toStdString());
}

}  // namespace harmolade
