#pragma once
// The state of the library window: the song list with its search, grouping and order, the selected
// song (kept by id, never by row, so sorting, grouping and searching never move or drop it) and the
// detail pane that shows it, and every way into the library: picked and dropped files, songs the
// importer asks to open, suggestions, the edit-info sheet, deleting, the account sheet and the
// first-run instrument question. LibraryView.qml only lays it out. Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "app/library/EditSongInfo.h"
#include "app/library/LibraryList.h"
#include "app/library/LibraryOrder.h"
#include "app/library/LibrarySuggestions.h"
#include "app/library/SongDetail.h"
#include "app/library/TourOffer.h"
#include "app/practice/InstrumentQuestionModel.h"
#include "core/Result.h"
#include "core/Uuid.h"

namespace harmolade {

class AccountStore;
class Analytics;
class AppCommands;
class FileRevealer;
class Settings;
class SongImporter;
class SongLibrary;
class SongPreparer;

// What the window works with; every reference outlives the window's state.
struct LibraryServices {
    SongLibrary& library;
    SongPreparer& preparer;
    SongImporter& importer;
    AppCommands& commands;
    Settings& settings;
    Analytics& analytics;
    AccountStore& account;
    FileRevealer& revealer;
    // Adds an audio file as a new song, as the import queue does for source "file"; the future ends on
    // the main thread, the additions in the order they were asked for.
    std::function<QFuture<Result<Song>>(const std::filesystem::path&)> addAudioFile;
    SuggestionServices suggestions;
    InstrumentQuestionModel::LinkListening linkListening;
    // The song-file writer and outbox of the detail pane; empty: the application's own.
    SongDetail::Writer writer;
    std::function<Result<std::filesystem::path>()> outbox;
    // The audio files being added, shown as rows until they are songs; null: none shown.
    const IncomingSongFiles* adding = nullptr;
};

class LibraryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the library window's state.")
    Q_PROPERTY(harmolade::LibraryList* list READ list CONSTANT)
    Q_PROPERTY(QString selection READ selection WRITE select NOTIFY selectionChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString grouping READ grouping WRITE setGrouping NOTIFY orderChanged)
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY orderChanged)
    Q_PROPERTY(QStringList groupings READ groupings CONSTANT)
    Q_PROPERTY(QStringList sorts READ sorts CONSTANT)
    Q_PROPERTY(bool showsGrouping READ showsGrouping NOTIFY songsChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY songsChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString searchPrompt READ searchPrompt CONSTANT)
    Q_PROPERTY(harmolade::SongDetail* detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(QString importError READ importError NOTIFY importErrorChanged)
    // Why the last delete failed (the song stays listed); empty once the alert is closed.
    Q_PROPERTY(QString deleteError READ deleteError NOTIFY deleteErrorChanged)
    Q_PROPERTY(QString importerFailure READ importerFailure NOTIFY importerFailureChanged)
    Q_PROPERTY(QString importerFailureTitle READ importerFailureTitle NOTIFY importerFailureChanged)
    Q_PROPERTY(QObject* editing READ editingObject NOTIFY editingChanged)
    Q_PROPERTY(bool showingAccount READ showingAccount WRITE setShowingAccount NOTIFY showingAccountChanged)
    Q_PROPERTY(QString accountText READ accountText NOTIFY accountChanged)
    Q_PROPERTY(bool askingInstrument READ askingInstrument NOTIFY askingInstrumentChanged)
    Q_PROPERTY(harmolade::InstrumentQuestionModel* instrumentQuestion READ instrumentQuestion NOTIFY askingInstrumentChanged)
    Q_PROPERTY(QString findQuery READ findQuery NOTIFY findQueryChanged)
    Q_PROPERTY(QStringList audioNameFilters READ audioNameFilters CONSTANT)
    Q_PROPERTY(harmolade::TourOffer* tour READ tour CONSTANT)

public:
    explicit LibraryViewModel(LibraryServices services, QObject* parent = nullptr);
    ~LibraryViewModel() override;

    LibraryList* list() { return &list_; }

    // The selected song's id in upper case; empty for none. A selected song that the search hides, or
    // that is not loaded (yet), stays selected.
    QString selection() const;
    const std::optional<Uuid>& selectedSong() const { return selection_; }
    Q_INVOKABLE void select(const QString& songId);
    void select(const std::optional<Uuid>& song);
    // Moves the selection by `step` songs in the list's order.
    Q_INVOKABLE void selectAdjacent(int step);
    // The selected song's row, -1 while the list does not show it.
    int selectedRow() const;

    QString query() const { return query_; }
    void setQuery(const QString& query);
    QString grouping() const;
    void setGrouping(const QString& rawText);
    QString sort() const;
    void setSort(const QString& rawText);
    QStringList groupings() const;
    QStringList sorts() const;
    LibraryOrder order() const;

    // The grouping control shows only while the library holds songs.
    bool showsGrouping() const;
    // The empty pane: "Add your first song" for an empty library, else "Pick a song".
    QString emptyTitle() const;
    QString emptyText() const;
    QString searchPrompt() const { return QStringLiteral("Songs, artists, albums"); }

    // The pane of the selected song while the library holds it; null otherwise.
    SongDetail* detail() const { return detail_; }

    // Picked with the audio-file dialog: each becomes a song in turn, the last added is selected once
    // all have ended, and a failure ("Couldn't add that song") names the last one that failed.
    Q_INVOKABLE void addAudioFiles(const QList<QUrl>& files);
    void addAudioFile(const QUrl& file);
    // Dropped on the window: on the next turn audio files become songs and the rest goes to the intake
    // (song files and tabs); addresses of anything but local files are skipped. Always accepted.
    Q_INVOKABLE bool openDropped(const QList<QUrl>& urls);

    QString importError() const { return importError_; }
    // An audio file opened from outside the window (the command line, another start) that could not
    // be added: the same alert as one added here, shown once the library is.
    void showImportError(const QString& message) { setImportError(message); }
    Q_INVOKABLE void clearImportError();
    QString deleteError() const { return deleteError_; }
    Q_INVOKABLE void clearDeleteError();
    // The song files and tabs the intake refused, each named, under a title that says which they were
    // ("Couldn't add the song", "Couldn't add the tab").
    QString importerFailure() const;
    QString importerFailureTitle() const;
    Q_INVOKABLE void clearImporterFailure();

    // Stops its preparation, clears the selection when it is this song, and removes it; no question.
    Q_INVOKABLE void deleteSong(const QString& songId);
    Q_INVOKABLE void showInFileManager(const QString& songId);

    // The edit-info sheet of a song, and its closing.
    Q_INVOKABLE void editInfo(const QString& songId);
    Q_INVOKABLE void editingClosed();
    EditSongInfo* editing() const { return editing_; }

    bool showingAccount() const { return showingAccount_; }
    void setShowingAccount(bool showing);
    // The account's e-mail address while signed in, else "Account".
    QString accountText() const;

    // The view came on screen: asks the instrument question while it was never answered, loads the
    // suggestions and opens a song the importer is waiting to show.
    Q_INVOKABLE void viewShown();
    bool askingInstrument() const { return askingInstrument_; }
    InstrumentQuestionModel* instrumentQuestion() const { return question_; }
    // Its window closed: without an answer the user is taken to play guitar, so it is not asked again.
    Q_INVOKABLE void instrumentQuestionClosed();

    Q_INVOKABLE void loadSuggestions();
    const LibrarySuggestions& suggestions() const { return suggestions_; }
    // The suggestion of a list row was clicked: remembered, and searched for in the find-a-song sheet.
    Q_INVOKABLE void suggestionTapped(int row);
    QString findQuery() const { return findQuery_; }
    // The find-a-song sheet closed, or picked a song that became a library song.
    Q_INVOKABLE void findClosed();
    Q_INVOKABLE void findPicked(const QString& songId);

    QStringList audioNameFilters() const;

    // "New here?" and the tour button.
    TourOffer* tour() { return &tour_; }

signals:
    void selectionChanged();
    void selectedRowChanged();
    void queryChanged();
    void orderChanged();
    void songsChanged();
    void detailChanged();
    void importErrorChanged();
    void deleteErrorChanged();
    void importerFailureChanged();
    void editingChanged();
    void showingAccountChanged();
    void accountChanged();
    void askingInstrumentChanged();
    void findQueryChanged();
    // After a change of selection: keys should go to the song, not to the search field.
    void clearFocusRequested();

private:
    QObject* editingObject() const;
    void rebuildList();
    void updateDetail();
    void setImportError(const QString& message);
    void setDeleteError(const QString& message);
    void songToOpenChanged();
    void followSignIn();
    std::optional<Uuid> songOf(const QString& songId) const;

    LibraryServices services_;
    LibraryList list_;
    LibrarySuggestions suggestions_;
    std::optional<Uuid> selection_;
    QString query_;
    QPointer<SongDetail> detail_;
    QString importError_;
    QString deleteError_;
    QPointer<EditSongInfo> editing_;
    bool showingAccount_ = false;
    bool askingInstrument_ = false;
    QPointer<InstrumentQuestionModel> question_;
    QString findQuery_;
    bool signedIn_ = false;
    bool shown_ = false;
    TourOffer tour_;
};

}  // namespace harmolade
