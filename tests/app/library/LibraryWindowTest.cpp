// The library window's state: the selection across order, grouping, search and deleting; picked and
// dropped files; songs the importer asks to open; the first-run instrument question.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/library/LibraryList.h"
#include "app/library/LibrarySettings.h"
#include "app/library/SongRow.h"
#include "app/practice/Instrument.h"
#include "tests/app/library/LibraryScene.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Reduces the list to the kinds of its rows, in display order, so a test can compare the whole
// layout of headers and songs at once.
std::vector<LibraryList::Kind> kinds(const LibraryList& list) {
    std::vector<LibraryList::Kind> found;
    for (const auto& row : list.rows()) found.push_back(row.kind);
    return found;
}

// Counts song rows only, leaving out headers and other kinds; each comparison adds 0 or 1.
int songRows(const LibraryList& list) {
    int count = 0;
    for (const auto& row : list.rows()) count += row.kind == LibraryList::Kind::song;
    return count;
}

}  // namespace

TEST(LibraryWindow, TheSelectionFollowsTheSongNotItsRow) {
    LibraryScene scene;
    const Song blue = scene.addSong("Blue", "Red", 10);
    scene.addSong("Alpha", "Zed", 20);
    scene.addSong("Zulu", "Abba", 30, [](Song& s) { s.genre = "Jazz"; });
    auto model = scene.makeModel();

    // The pane's address is kept and compared later: sorting, grouping and searching must leave
    // the same detail object in place, not build an equal one.
    model->select(idText(blue));
    SongDetail* pane = model->detail();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->songId(), idText(blue));
    const int recentRow = model->selectedRow();

    // By title, Blue comes between Alpha and Zulu, which is not its place in the starting order,
    // so its row number has to change.
    model->setSort(QStringLiteral("Title"));
    EXPECT_EQ(model->sort(), QStringLiteral("Title"));
    EXPECT_NE(model->selectedRow(), recentRow);  // moved with its song
    model->setGrouping(QStringLiteral("Artists"));
    // Only the song Zulu matches this text, so Blue loses its row while the selection, held by
    // song id, is untouched.
    model->setQuery(QStringLiteral("zulu"));
    EXPECT_EQ(model->selection(), idText(blue));
    // Hidden by the search, yet still open.
    EXPECT_EQ(model->selectedRow(), -1);
    EXPECT_EQ(model->detail(), pane);
    model->setQuery(QString());
    EXPECT_GE(model->selectedRow(), 0);
    // selectedRow counts header rows as well and indexes rows() directly. The row is checked by
    // its song id, since the grouping decides the number.
    EXPECT_EQ(model->list()->rows()[static_cast<std::size_t>(model->selectedRow())].songId, blue.id);
    EXPECT_EQ(model->detail(), pane);

    // Unknown order texts are not stored.
    model->setSort(QStringLiteral("Loudest"));
    EXPECT_EQ(model->sort(), QStringLiteral("Title"));
    EXPECT_EQ(scene.settings.value(keys::libraryGrouping), QStringLiteral("Artists"));
}

TEST(LibraryWindow, DeletingTheSelectedSongEmptiesThePaneAndAnotherKeepsIt) {
    LibraryScene scene;
    const Song kept = scene.addSong("Kept", "A", 10);
    const Song other = scene.addSong("Other", "B", 20);
    auto model = scene.makeModel();
    model->select(idText(kept));

    // Deleting a song that is not selected must leave both selection and pane alone.
    model->deleteSong(idText(other));
    EXPECT_EQ(model->selection(), idText(kept));
    ASSERT_NE(model->detail(), nullptr);
    EXPECT_FALSE(scene.library->song(other.id).has_value());

    // The spy starts after the first deletion, so it sees only the changes caused by deleting the
    // selected song.
    QSignalSpy detailChanged(model.get(), &LibraryViewModel::detailChanged);
    model->deleteSong(idText(kept));
    EXPECT_TRUE(model->selection().isEmpty());
    EXPECT_EQ(model->detail(), nullptr);
    EXPECT_GE(detailChanged.count(), 1);
    EXPECT_TRUE(scene.library->songs().empty());
    // With the last song gone there is nothing to group, and the empty pane invites adding a song
    // instead of picking one.
    EXPECT_FALSE(model->showsGrouping());
    EXPECT_EQ(model->emptyTitle(), QStringLiteral("Add your first song"));
}

// A trash that cannot take the song: the song stays listed and the window's "Couldn't delete the
// song" alert says why.
TEST(LibraryWindow, ADeletionTheTrashRefusesKeepsTheSongAndSaysWhy) {
    LibraryScene scene;
    const Song song = scene.addSong("Kept", "A");
    auto model = scene.makeModel();
    const std::filesystem::path trash = temporaryHome() / ".local/share/Trash";
    const std::filesystem::path aside = temporaryHome() / "Trash kept aside";
    // An existing trash folder is renamed within the same home, so it can be put back unchanged
    // after the deletion has been tried.
    if (std::filesystem::exists(trash)) std::filesystem::rename(trash, aside);
    // A plain file now stands where the trash needs a folder. Nothing can be created beneath it,
    // which gives the “Not a directory” reason expected below.
    writeFile(trash, "not a folder");

    QSignalSpy said(model.get(), &LibraryViewModel::deleteErrorChanged);
    model->deleteSong(idText(song));
    // The trash is restored before the checks, so their outcome cannot leave the shared test home
    // changed for later tests.
    std::filesystem::remove(trash);
    if (std::filesystem::exists(aside)) std::filesystem::rename(aside, trash);
    EXPECT_EQ(model->deleteError(), QStringLiteral("Couldn't move “Kept” to the trash: Not a directory."));
    EXPECT_EQ(said.count(), 1);
    EXPECT_TRUE(scene.library->song(song.id));
    // The song must survive on disk as well as in the library's list: a refused move may not leave
    // its folder half gone.
    EXPECT_TRUE(std::filesystem::exists(scene.library->folder(song.id) / "song.json"));
    model->clearDeleteError();
    EXPECT_TRUE(model->deleteError().isEmpty());
}

TEST(LibraryWindow, ASelectedSongThatLeavesTheLibraryShowsTheEmptyPaneButStaysSelected) {
    LibraryScene scene;
    const Song song = scene.addSong("Gone", "A");
    scene.addSong("Stays", "B");
    auto model = scene.makeModel();
    EXPECT_TRUE(model->showsGrouping());
    EXPECT_EQ(model->emptyTitle(), QStringLiteral("Pick a song"));
    model->select(idText(song));
    ASSERT_NE(model->detail(), nullptr);

    // This goes straight to the library, not through the model's deleteSong, which would also
    // clear the selection. Here only the pane empties, and the selection keeps the id of the
    // missing song.
    EXPECT_TRUE(scene.library->remove(song).ok());  // removed elsewhere
    EXPECT_EQ(model->detail(), nullptr);
    EXPECT_EQ(model->selection(), idText(song));
}

TEST(LibraryWindow, PickedFilesAreAddedInTurnAndTheLastFailureIsShown) {
    LibraryScene scene;
    auto model = scene.makeModel();
    const auto first = scene.outsideFile("first.mp3");
    const auto second = scene.outsideFile("second-fail.mp3");
    const auto third = scene.outsideFile("third.mp3");

    // The middle file is the one that fails. The third must still be added after it, and the error
    // must outlast that later success.
    model->addAudioFiles({LibraryScene::url(first), LibraryScene::url(second), LibraryScene::url(third)});

    EXPECT_EQ(scene.added, (std::vector<std::filesystem::path>{first, second, third}));
    ASSERT_TRUE(waitUntil([&] { return !model->selection().isEmpty(); })) << "selected once all have ended";
    // Three files were taken and one failed, so two songs exist. The selected one is looked up by
    // id, since the order of songs() is not what is tested.
    ASSERT_EQ(scene.library->songs().size(), 2u);
    const Song* selected = nullptr;
    for (const Song& song : scene.library->songs())
        if (idText(song) == model->selection()) selected = &song;
    ASSERT_NE(selected, nullptr);
    // The last file's song is the one selected, and its title is the file name without the
    // extension.
    EXPECT_EQ(selected->title, "third");
    EXPECT_EQ(model->importError(), QStringLiteral("Couldn't read second-fail.mp3."));
    model->clearImportError();
    EXPECT_TRUE(model->importError().isEmpty());

    // A cancelled pick and addresses of anything but files change nothing.
    model->addAudioFiles({});
    model->addAudioFiles({QUrl(QStringLiteral("https://example.com/song.mp3"))});
    // The count of files handed over stays at three, so neither call reached the queue, and the
    // selection made earlier is kept.
    EXPECT_EQ(scene.added.size(), 3u);
    EXPECT_EQ(model->selection(), idText(*selected));
}

TEST(LibraryWindow, DroppedFilesGoToTheQueueOrTheImporterByType) {
    LibraryScene scene;
    auto model = scene.makeModel();
    // The extension is in capitals on purpose: the type must be recognised whatever its case.
    const auto audio = scene.outsideFile("dropped.MP3");
    const auto songFile = scene.outsideFile("broken.harmolade", "not a song file");
    const auto unknown = scene.outsideFile("notes.xyz", "whatever");

    EXPECT_TRUE(model->openDropped({LibraryScene::url(audio), LibraryScene::url(songFile), LibraryScene::url(unknown),
                                    QUrl(QStringLiteral("https://example.com/a.mp3"))}));
    EXPECT_TRUE(scene.added.empty());  // decided on the next turn
    // The two paths end separately, so the wait covers both: the audio file handed to the queue
    // and the importer done with the song file.
    ASSERT_TRUE(waitUntil([&] { return !scene.added.empty() && !scene.importer->isBusy(); }));
    spinEvents(std::chrono::milliseconds(20));

    // Of the four dropped addresses only the audio file comes here; the web address is left out
    // although it ends in .mp3.
    EXPECT_EQ(scene.added, std::vector<std::filesystem::path>{audio});
    EXPECT_FALSE(model->selection().isEmpty());
    // The broken song file was the importer's; the unknown one it ignored.
    EXPECT_EQ(model->importerFailure(), "“broken.harmolade”: " + QString::fromUtf8(SongImporter::kNotOpened));
    QSignalSpy failureChanged(model.get(), &LibraryViewModel::importerFailureChanged);
    model->clearImporterFailure();
    EXPECT_TRUE(model->importerFailure().isEmpty());
    EXPECT_EQ(failureChanged.count(), 1);

    // A tab dropped on the window waits as the arriving tab; an empty drop is still taken.
    const auto tab = scene.folder / "tab.gp5";
    std::filesystem::create_directories(tab.parent_path());
    std::filesystem::copy_file(fixturesDir() / "guitar-pro" / "tuxguitar.gp5", tab);
    EXPECT_TRUE(model->openDropped({LibraryScene::url(tab)}));
    EXPECT_TRUE(model->openDropped({}));
    ASSERT_TRUE(waitUntil([&] { return scene.importer->hasArrivingTab(); }));
    // Still the one audio file from the first drop: a tab belongs to the importer and must not be
    // queued as audio.
    EXPECT_EQ(scene.added.size(), 1u);
}

// The song shown already opens afresh, through one turn with nothing selected. Another song is selected
// at once: the detail pane stays (emptying it would delete and rebuild the whole pane, which kept the
// window waiting as an added song opened).
TEST(LibraryWindow, ASongTheImporterAnnouncesOpensAfreshEvenWhenSelected) {
    // Both cases run the same steps. When the announced song is already shown, shown and song are
    // one and the same.
    for (const bool shownAlready : {true, false}) {
        SCOPED_TRACE(shownAlready ? "the song shown" : "another song");
        LibraryScene scene;
        const Song shown = scene.addSong("Shown", "A");
        const Song song = shownAlready ? shown : scene.addSong("Open me", "A");
        auto model = scene.makeModel();
        // Announced songs are held until the view has been shown, so without this call nothing
        // would open.
        model->viewShown();
        model->select(idText(shown));
        // A QPointer turns null when its object is destroyed, which tells later whether the old
        // pane was replaced or reused.
        QPointer<SongDetail> before = model->detail();
        ASSERT_TRUE(before);

        QStringList seen;
        int detailChanges = 0;
        // Connected after the first select, so the lists and counts hold only what the
        // announcement causes.
        QObject::connect(model.get(), &LibraryViewModel::selectionChanged, [&] { seen << model->selection(); });
        QObject::connect(model.get(), &LibraryViewModel::detailChanged, [&] { ++detailChanges; });
        scene.importer->setSongToOpen(song);
        // The last entry is tested, not just any entry: when the song is shown already, an empty
        // selection comes first and would end the wait too early.
        ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.back() == idText(song); }));
        spinEvents(std::chrono::milliseconds(10));

        const QStringList expected = shownAlready ? QStringList{QString(), idText(song)} : QStringList{idText(song)};
        EXPECT_EQ(seen, expected);
        // Reopening the shown song changes the pane twice, to none and then to the new one. Moving
        // to another song swaps it in a single change.
        EXPECT_EQ(detailChanges, shownAlready ? 2 : 1) << "the pane went empty in between";
        // Opening the song takes the request off the importer, so it cannot be opened a second
        // time.
        EXPECT_FALSE(scene.importer->songToOpen().has_value());
        ASSERT_NE(model->detail(), nullptr);
        EXPECT_FALSE(before);  // the old song's detail is gone: a new one was made
        EXPECT_EQ(model->detail()->songId(), idText(song));
    }
}

// A song announced for its new tab alone: shown already, it stays as it is (its screen takes the tab
// in place); not shown, it opens.
TEST(LibraryWindow, ASongAnnouncedForItsNewTabStaysOpenWhenShown) {
    for (const bool shownAlready : {true, false}) {
        SCOPED_TRACE(shownAlready ? "the song shown" : "another song");
        LibraryScene scene;
        const Song shown = scene.addSong("Shown", "A");
        const Song song = shownAlready ? shown : scene.addSong("Open me", "A");
        auto model = scene.makeModel();
        model->viewShown();
        model->select(idText(shown));
        QPointer<SongDetail> before = model->detail();
        ASSERT_TRUE(before);

        QStringList seen;
        QObject::connect(model.get(), &LibraryViewModel::selectionChanged, [&] { seen << model->selection(); });
        // The second argument, false, means the song need not be opened afresh if it is already
        // shown.
        scene.importer->setSongToOpen(song, false);
        // The wait is on the request being taken, not on a selection change, because in the first
        // case no such change may come.
        ASSERT_TRUE(waitUntil([&] { return !scene.importer->songToOpen().has_value(); }));
        spinEvents(std::chrono::milliseconds(20));

        EXPECT_EQ(seen, shownAlready ? QStringList{} : QStringList{idText(song)});
        EXPECT_EQ(model->selection(), idText(song));
        // The old pane must survive exactly when its song was the one announced. Selecting another
        // song replaces it.
        EXPECT_EQ(before.isNull(), !shownAlready) << "the shown song's pane went";
    }
}

TEST(LibraryWindow, ASongAnnouncedBeforeTheWindowShowsOpensWhenItDoes) {
    LibraryScene scene;
    const Song song = scene.addSong("Early", "A");
    auto model = scene.makeModel();
    scene.importer->setSongToOpen(song);
    // Gives the event loop time to open the song wrongly, so the empty selection shows that the
    // request really waits for the window.
    spinEvents(std::chrono::milliseconds(10));
    EXPECT_TRUE(model->selection().isEmpty());

    model->viewShown();
    ASSERT_TRUE(waitUntil([&] { return model->selection() == idText(song); }));
    EXPECT_FALSE(scene.importer->songToOpen().has_value());
}

TEST(LibraryWindow, ANewSelectionAsksForTheKeysOnTheNextTurn) {
    LibraryScene scene;
    const Song song = scene.addSong("Keys", "A");
    auto model = scene.makeModel();
    QSignalSpy focus(model.get(), &LibraryViewModel::clearFocusRequested);
    model->select(idText(song));
    // The request may not be sent within select() itself; it only comes once the event loop runs.
    EXPECT_EQ(focus.count(), 0);
    ASSERT_TRUE(focus.wait(1000));
    model->select(idText(song));  // no change, no request
    spinEvents(std::chrono::milliseconds(10));
    EXPECT_EQ(focus.count(), 1);
}

TEST(LibraryWindow, TheInstrumentQuestionIsAskedUntilAnswered) {
    LibraryScene scene;
    auto model = scene.makeModel();
    int stores = 0;
    // Counts writes of this one key, so that other settings stored along the way do not matter.
    QObject::connect(&scene.settings, &Settings::changed, [&](const QString& key) {
        stores += key == keys::playerInstrument.qName();
    });

    model->viewShown();
    ASSERT_TRUE(model->askingInstrument());
    ASSERT_NE(model->instrumentQuestion(), nullptr);
    EXPECT_EQ(model->instrumentQuestion()->page(), InstrumentQuestionModel::Page::instrument);

    // Closed without an answer: the user plays guitar, stored once, and the question does not return.
    model->instrumentQuestionClosed();
    // The second call stands for a repeated close signal. It must not store the answer again, as
    // the count of one below shows.
    model->instrumentQuestionClosed();
    EXPECT_FALSE(model->askingInstrument());
    EXPECT_EQ(scene.settings.value(keys::playerInstrument), QStringLiteral("guitar"));
    EXPECT_EQ(stores, 1);
    model->viewShown();
    EXPECT_FALSE(model->askingInstrument());
}

TEST(LibraryWindow, AnAnsweredQuestionClosesItselfAndKeepsTheAnswer) {
    LibraryScene scene;
    auto model = scene.makeModel();
    model->viewShown();
    auto* question = model->instrumentQuestion();
    ASSERT_NE(question, nullptr);
    // The argument is a position on the current page. The first choice moves the same question to
    // its next page; the second ends it.
    question->choose(1);  // Bass
    question->choose(1);  // Somewhere else
    EXPECT_FALSE(model->askingInstrument());
    EXPECT_EQ(scene.settings.value(keys::playerInstrument), QStringLiteral("bass"));

    // A window shown again later asks nothing.
    auto again = scene.makeModel();
    // The second model shares the scene's settings, so it finds the stored answer and does not
    // ask.
    again->viewShown();
    EXPECT_FALSE(again->askingInstrument());
}

TEST(LibraryWindow, TheListIsOneResetPerChangeWithRowsKeyedBySong) {
    LibraryScene scene;
    const Song a = scene.addSong("A", "X", 10);
    scene.addSong("B", "Y", 20);
    auto model = scene.makeModel();
    LibraryList* list = model->list();
    QSignalSpy resets(list, &QAbstractItemModel::modelReset);
    QSignalSpy redraws(list, &QAbstractItemModel::dataChanged);

    // The search ignores case and leaves one row: the song A matches, while B by Y has no “a” in
    // its title or artist.
    model->setQuery(QStringLiteral("a"));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(songRows(*list), 1);
    // A change that leaves the same rows keeps their views and only redraws them.
    model->setSort(QStringLiteral("Artist"));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(redraws.count(), 1);
    Song renamed = *scene.library->song(a.id);
    renamed.title = "A renamed";
    // Saved through the library, not the model. The new title still matches the search, so the
    // same song keeps its row, and the second redraw comes without a reset.
    ASSERT_TRUE(scene.library->save(renamed).ok());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(redraws.count(), 2);
    EXPECT_EQ(list->data(list->index(list->rowOf(a.id)), LibraryList::RowRole).value<SongRow>().title,
              QStringLiteral("A renamed"));
    // Clearing the search brings B back. The set of rows differs, so this is the second reset.
    model->setQuery(QString());
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(songRows(*list), 2);
    const int row = list->rowOf(a.id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list->data(list->index(row), LibraryList::SongIdRole).toString(), idText(a));
    EXPECT_EQ(kinds(*list).front(), LibraryList::Kind::song);  // no suggestions, no installations

    // Grouped by artist, each artist heads its section.
    model->setGrouping(QStringLiteral("Artists"));
    EXPECT_EQ(kinds(*list), (std::vector<LibraryList::Kind>{LibraryList::Kind::header, LibraryList::Kind::song,
                                                            LibraryList::Kind::header, LibraryList::Kind::song}));

    // Moving by keys follows the display order and stops at the ends.
    model->select(std::nullopt);
    // The rows are header 0, song 1, header 2, song 3. From no selection the first step lands on
    // 1, the next skips the header to 3, and a further one stays there.
    model->selectAdjacent(1);
    EXPECT_EQ(model->selectedRow(), 1);
    model->selectAdjacent(1);
    EXPECT_EQ(model->selectedRow(), 3);
    model->selectAdjacent(1);
    EXPECT_EQ(model->selectedRow(), 3);
}

TEST(LibraryWindow, RowActionsReachTheirSongs) {
    LibraryScene scene;
    const Song song = scene.addSong("Row", "A");
    auto model = scene.makeModel();

    model->showInFileManager(idText(song));
    // The revealer is given the song's folder in the library, found from the id text of the row.
    EXPECT_EQ(scene.revealer.revealed, std::vector<std::filesystem::path>{scene.library->folder(song.id)});

    model->editInfo(idText(song));
    ASSERT_NE(model->editing(), nullptr);
    // The model holds the editor until it is told that the sheet has closed; only then does
    // editing() become null.
    model->editingClosed();
    EXPECT_EQ(model->editing(), nullptr);
    model->editInfo(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    EXPECT_EQ(model->editing(), nullptr);

    EXPECT_EQ(model->accountText(), QStringLiteral("Account"));
    model->setShowingAccount(true);
    EXPECT_TRUE(model->showingAccount());

    // The picker offers every audio type by its extensions.
    const QStringList filters = model->audioNameFilters();
    // An empty list would leave the picker without any filter, so the test stops here before
    // looking for single extensions.
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.join(' ').contains(QStringLiteral("*.mp3")));
    EXPECT_TRUE(filters.join(' ').contains(QStringLiteral("*.flac")));
}
