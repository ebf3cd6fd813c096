// The application from an empty home: the sign-in gate, skipping it, the next start, the start-up
// sequence over the real stand-ins, opened files and a second start handing its file over.

#include <atomic>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "app/account/AccountSettings.h"
#include "app/account/AccountSheet.h"
#include "app/account/AccountStore.h"
#include "app/finding/FindSongModel.h"
#include "app/library/IncomingRow.h"
#include "app/library/LibraryList.h"
#include "app/library/LibraryViewModel.h"
#include "app/notation/ArrivingTabPrompt.h"
#include "app/practice/Instrument.h"
#include "app/practice/Tutorial.h"
#include "app/preparation/ImportQueue.h"
#include "app/preparation/SongImporter.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/AppCommands.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/shell/SourcesSettings.h"
#include "app/song/SongScreen.h"
#include "app/application/MenuCommands.h"
#include "app/application/SingleInstance.h"
#include "app/application/StartupSequence.h"
#include "app/sync/LibrarySync.h"
#include "shared/AppPaths.h"
#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceStore.h"
#include "tests/app/application/ApplicationFixture.h"
#include "tests/app/shell/SongFileMaker.h"
#include "tests/support/QmlTestWindows.h"
#include "tests/support/WavFile.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;
namespace fs = std::filesystem;

namespace {

// The fixture's constructor starts nothing, so a test first writes settings, changes config and
// scripts the fake servers, and only then calls start(), which hands them all to the application.
// A change to config after start() waits for the next start.
class ApplicationTest : public ::testing::Test, public ApplicationFixture {
protected:
    // Half a second of a quiet tone outside the library: a recording the import takes as audio.
    fs::path outsideRecording(const std::string& name) const {
        // outsideFile is called with no contents only for its path; the WAV is written over that
        // empty file below.
        const fs::path file = outsideFile(name, "");
        // Mono at 44100 samples a second, so 22050 samples last 0.5 s and hold 220 whole cycles of
        // the 440 Hz sine, at a fifth of full scale.
        std::vector<float> tone(22050);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2f * std::sin(2 * M_PI * 440 * double(i) / 44100);
        // An ASSERT returns without a value and so only compiles in a void function. This helper
        // returns a path, so a failed write is recorded and the test goes on.
        EXPECT_TRUE(writePcm16Wav(file, 44100, 1, tone));
        return file;
    }

    // Opens the find-a-song sheet of the shown window; its model once the sheet is up, null otherwise.
    FindSongModel* openFindSheet(QQuickWindow* window) {
        // The sheet's window is looked up by its object name before it is shown. A missing one
        // gives null and no failure of its own, which is why callers assert on the result.
        auto* findSheet = window->findChild<QQuickWindow*>(QStringLiteral("findSheet"));
        if (findSheet == nullptr) return nullptr;
        // Setting the flag only asks for the sheet. The wait needs both the window on screen and
        // the model inside it, as the model may not be there at the moment the window shows. The
        // model is found among the sheet's own children, so the pointer must not be kept beyond
        // the sheet's content.
        app->commands().setShowFind(true);
        if (!waitUntil([&] { return findSheet->isVisible() && findSheet->findChild<FindSongModel*>() != nullptr; }))
            return nullptr;
        return findSheet->findChild<FindSongModel*>();
    }
};

// A well-formed answer without a hit. The look-up counts as done with it, so a song is marked as
// looked up and keeps the title it had.
QByteArray noResults() { return R"({"resultCount":0,"results":[]})"; }

// Runs on the home's own settings file and song folder, start(true), so that the second start
// reads what the first one really left there.
TEST_F(ApplicationTest, AnEmptyHomeAsksOnceAndTheSkipIsRemembered) {
    // Checked before the first start: with a song folder already present the home would not be
    // empty, and the checks on a first opening below would mean nothing.
    ASSERT_FALSE(fs::exists(paths::songsRoot()));
    start(true);
    EXPECT_TRUE(fs::is_directory(paths::songsRoot()));
    QQuickWindow* window = showWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Harmolade"));
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));

    QQuickItem* corner = item("signInCornerButton");
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->isVisible());
    EXPECT_EQ(corner->property("text").toString(), QStringLiteral("Skip sign-in"));
    EXPECT_EQ(item("libraryView"), nullptr);

    // Invoking the signal by name emits it as a click would, without needing the button's place on
    // screen.
    QMetaObject::invokeMethod(corner, "clicked");
    ASSERT_TRUE(waitUntil([&] { return item("libraryView") != nullptr; }));
    // Waited for on its own: the library view being there does not yet mean that the sign-in view
    // has gone.
    EXPECT_TRUE(waitUntil([&] { return item("signInView") == nullptr; }));
    EXPECT_TRUE(app->settings().value(keys::accountSkippedSignIn));
    // The list is compared whole, so an event sent twice, or a further one, fails here as well.
    EXPECT_EQ(events(), (std::vector<std::string>{"app_first_opened", "sign_in_skipped"}));

    // Both starts report to the same recorder. It is emptied after the first application has gone
    // and before the next is built, so what is read at the end comes from the second start alone.
    close();
    analytics->clear();
    start(true);
    showWindow();
    EXPECT_NE(item("libraryView"), nullptr);
    EXPECT_EQ(item("signInCornerButton"), nullptr);
    EXPECT_TRUE(events().empty());  // no second first-open
}

// Each step leaves a mark in one list: three through signals, the last through the request that
// reaches the search server. The first run must give the four marks in order, the second only the
// one for work that is still undone.
TEST_F(ApplicationTest, StartUpRunsItsStepsInOrderAndASecondRunRepeatsNothing) {
    const Song song = makeSong("Paper Lanterns", "The Tidewaters");
    storeSong(song);
    start();

    std::atomic<int> clock{0};
    // The lock lets the search server's handler add its mark whatever thread it is called on,
    // while the signals add theirs.
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> seen;
    const auto note = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        seen.emplace_back(++clock, what);
    };
    search.setHandler([&](const FakeHttpServer::Request&) {
        note("backfill");
        return Reply::json(noResults());
    });
    // The loop goes on counting as running between its passes, so this signal is expected once,
    // and a second run() must not bring it again.
    QObject::connect(&app->sync(), &LibrarySync::runningChanged, [&] { note("sync"); });
    QObject::connect(&app->settings(), &Settings::changed, [&](const QString& key) {
        if (key == QLatin1String(keys::tutorialSongsAdded.name)) note("tutorial");
    });
    // The first change is the song being queued; its run (there is no network here) changes it again.
    bool resumed = false;
    // exchange gives back the old value: false at the first change, which notes the step, and true
    // at every later one, which notes nothing. Without it each change of the song's status would
    // add another "resume".
    QObject::connect(&app->preparer(), &SongPreparer::statusChanged, [&] {
        if (!std::exchange(resumed, true)) note("resume");
    });

    app->startup().run();
    // run() returns while the steps are still going on; the wait keeps events moving until the
    // last one is done.
    ASSERT_TRUE(waitUntil([&] { return !app->startup().isRunning(); }));
    std::vector<std::string> order;
    for (const auto& [at, what] : seen) order.push_back(what);
    EXPECT_EQ(order, (std::vector<std::string>{"sync", "tutorial", "resume", "backfill"}));
    EXPECT_TRUE(app->preparer().status(song.id).has_value());
    // The field is optional, and comparing it with true fails both for a song never looked up and
    // for one marked false.
    EXPECT_EQ(app->library().song(song.id)->metadataLookedUp, true);
    EXPECT_EQ(scheduler.pendingCount(), 1);  // the sync loop's next pass

    // The window closed and shown again.
    ASSERT_TRUE(waitUntil([&] { return !app->preparer().isBusy(); }));
    // Cleared only now that the start-up has ended and the preparer is idle. A late status change
    // of the first run would otherwise be counted as the second run's, and resumed has to be false
    // again for the next change to be noted.
    seen.clear();
    resumed = false;
    app->startup().run();
    ASSERT_TRUE(waitUntil([&] { return !app->startup().isRunning(); }));
    // Only the song whose separation failed (no network is bundled here) is tried again.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().second, "resume");
    // Still one pending entry: the second run did not start another sync loop beside the first.
    // The one search request shows likewise that a song already looked up is not asked about
    // again.
    EXPECT_EQ(scheduler.pendingCount(), 1);
    EXPECT_EQ(search.requestCount(), 1);
    // Moving the manual clock by one pause makes the waiting pass due. The first pass came with
    // run() and this is the second; a doubled loop would show as a higher count.
    scheduler.advance(LibrarySync::kPause);
    EXPECT_EQ(app->sync().passCount(), 2);
}

TEST_F(ApplicationTest, ClosingTheWindowCancelsTheStartUpAndLeavesTheSongForNextTime) {
    const Song song = makeSong("Paper Lanterns", "The Tidewaters");
    storeSong(song);
    // The request is taken but gets no answer, which holds the start-up in its look-up step for as
    // long as the test needs.
    search.enqueue(Reply::silence());
    start();
    app->startup().run();
    // Once the request has arrived the start-up is known to be in the middle of the look-up, so
    // closing really interrupts something.
    ASSERT_TRUE(search.waitForRequests(1));
    EXPECT_TRUE(app->startup().isRunning());
    // No window is loaded in this test; the application is told directly. The start-up has to be
    // over when the call returns, without any wait.
    app->windowClosed();
    EXPECT_FALSE(app->startup().isRunning());
    // Anything still scheduled comes due within these two minutes of manual time, and the short
    // spin then delivers what it posted. A cancelled look-up must not write to the song even then.
    scheduler.advance(2min);
    spinEvents(50ms);
    // No value at all, rather than false, means the song was never looked up, so the next start
    // will ask for it.
    EXPECT_FALSE(app->library().song(song.id)->metadataLookedUp.has_value());
}

TEST_F(ApplicationTest, AnOpenedAudioFileBecomesASongThatOpens) {
    search.setHandler([](const FakeHttpServer::Request&) { return Reply::json(noResults()); });
    start();
    const fs::path file = outsideRecording("a.wav");
    app->openUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});

    // openUrls only queues the file. The song to open is set when the addition is through, so it
    // serves as the sign that the library can be looked at.
    ASSERT_TRUE(waitUntil([&] { return app->importer().songToOpen().has_value(); }));
    ASSERT_EQ(app->library().songs().size(), 1u);
    const Song added = app->library().songs().front();
    // With no search result to go by, the title is the file's name without its extension: "a.wav"
    // becomes "a".
    EXPECT_EQ(added.title, "a");
    EXPECT_EQ(added.addedFrom, "file");
    ASSERT_TRUE(app->importer().songToOpen().has_value());
    EXPECT_EQ(app->importer().songToOpen()->id, added.id);
    EXPECT_TRUE(app->preparer().status(added.id).has_value());
    // The settings file of this test is new, so the start counts as the first opening; the
    // recording then adds exactly one event.
    EXPECT_EQ(events(), (std::vector<std::string>{"app_first_opened", "song_added"}));

    // A file that cannot be added changes nothing.
    app->openUrls({QUrl::fromLocalFile(QString::fromStdString((root().parent_path() / "missing.mp3").string()))});
    // Busy straight after the call: the missing file was queued and not dropped at once. Without
    // this check the wait below could pass before anything had been tried.
    EXPECT_TRUE(app->queue().isBusy());
    ASSERT_TRUE(waitUntil([&] { return !app->queue().isBusy(); }));
    spinEvents();
    EXPECT_EQ(app->library().songs().size(), 1u);
    EXPECT_EQ(app->importer().songToOpen()->id, added.id);
    // Still the two events from before: a file that fails reports no added song.
    EXPECT_EQ(events().size(), 2u);
}

// A long recording: the check that reads it whole runs off the main thread, so the window answers
// while it runs and shows the song being added; quitting during the check adds nothing, leaves
// nothing half made, and the next start finds the library as it was.
TEST_F(ApplicationTest, ALongRecordingIsReadWhileTheWindowAnswers) {
    // The temporary Settings object is gone at the end of the statement, before the application
    // opens the same file. With sign-in skipped the window goes straight to the library view.
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    search.setHandler([](const FakeHttpServer::Request&) { return Reply::json(noResults()); });
    // Ten minutes of mp3, as people add them: reading it whole takes the decoder about a second.
    const fs::path recording = outsideFile("Long_Take.mp3", "");
    // The -y is needed because outsideFile has already made an empty file there, and with -nostdin
    // ffmpeg would refuse to overwrite it. At 128 kbit/s, 600 seconds come to about 9.6 MB. The
    // quotes are for the shell, so the path itself must hold none.
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=220:duration=600' -ac 2 "
                             "-c:a libmp3lame -b:a 128k '" + recording.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << "ffmpeg could not make the recording";
    // Kept to show after quitting that the file the user picked has the same contents.
    const std::string bytes = readFile(recording);

    // The window's content starts the tutorial songs' seeding too: only this song is looked at.
    auto added = [&]() -> std::optional<Song> {
        // The song is searched by title because its id is not known until it is added.
        // "Long_Take.mp3" is listed as "Long Take", the underscore turned into a space.
        for (const Song& song : app->library().songs())
            if (song.title == "Long Take") return song;
        return std::nullopt;
    };
    // Rows of several kinds share the list, and only one of kind "incoming" holds an IncomingRow
    // in its row role, so the kind is checked before the value is taken.
    auto addingRow = [&]() -> std::optional<IncomingRow> {
        LibraryList& list = *app->libraryView().list();
        for (int i = 0; i < list.rowCount(); ++i)
            if (list.data(list.index(i), LibraryList::KindRole).toString() == QStringLiteral("incoming"))
                return list.data(list.index(i), LibraryList::RowRole).value<IncomingRow>();
        return std::nullopt;
    };

    // The round that waits comes first and removes its song at the end, so the round that quits
    // begins with a library that lacks it. Both use the same settings file and song folder.
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quitting during the check" : "waiting for the song");
        start();
        ASSERT_NE(showWindow(), nullptr);
        app->openUrls({QUrl::fromLocalFile(QString::fromStdString(recording.string()))});

        // The window answers a call queued behind the addition while the file is still being read.
        bool answered = false;
        // Starts as true, so the check below fails unless the queued call has really run and found
        // no song.
        bool addedWhenAnswered = true;
        // A queued call runs only when the event loop turns again after openUrls. Were the file
        // read on this thread, the call would have to wait for the whole reading and would find
        // the song already there.
        QMetaObject::invokeMethod(
            app.get(),
            [&] {
                answered = true;
                addedWhenAnswered = added().has_value();
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return answered; }, 1s));
        EXPECT_FALSE(addedWhenAnswered) << "the window answered only after the whole file was read";
        // Taken right after the answer, with no events handled in between, so the row is seen
        // while the file is still being checked.
        const auto row = addingRow();
        ASSERT_TRUE(row.has_value()) << "no row shows the song being added";
        EXPECT_EQ(row->title, QStringLiteral("Long Take"));
        EXPECT_EQ(row->detail, QStringLiteral("Adding…"));

        if (quit) {
            close();  // as the application's end: the check finishes on its own, its outcome goes nowhere
            // Files being put together carry a name that begins with a dot, so any such entry in
            // the song folder would be a leftover.
            for (const auto& entry : fs::directory_iterator(root()))
                EXPECT_FALSE(entry.path().filename().string().starts_with('.')) << "left half made: " << entry.path();
            // A new application reads the library from disk, which shows that the stopped addition
            // left nothing there either.
            start();
            EXPECT_FALSE(added().has_value());
            EXPECT_EQ(readFile(recording), bytes) << "the user's file is untouched";
            continue;
        }
        // The window opens the song once it is added.
        ASSERT_TRUE(waitUntil([&] {
            // added() is tested first because the rest reads its value. The wait ends only when
            // the song is in the library and also selected in the window; the long limit allows
            // for reading and storing ten minutes of sound.
            return added() && app->libraryView().selection() == QString::fromStdString(added()->id.toString());
        }, 60s));
        EXPECT_EQ(added()->addedFrom, "file");
        EXPECT_FALSE(app->queue().isBusy());
        EXPECT_FALSE(addingRow().has_value());
        // Without this the next round would find "Long Take" at once, and its check that the song
        // is not yet added would fail.
        ASSERT_TRUE(app->library().remove(*added()).ok());
        close();
    }
}

// This process plays the running application, and the real executable is started as the second
// one.
TEST_F(ApplicationTest, ASecondStartHandsItsFileToTheRunningOne) {
    search.setHandler([](const FakeHttpServer::Request&) { return Reply::json(noResults()); });
    start();
    SingleInstance instance;
    // Must be listening before the process below starts, or that start finds nobody to hand its
    // file to. The callback passes the addresses on to the application.
    ASSERT_TRUE(instance.listen([&](const QList<QUrl>& urls) { app->receiveFromAnotherStart(urls); }));
    bool raised = false;
    QObject::connect(app.get(), &HarmoladeApplication::raiseRequested, [&] { raised = true; });

    const fs::path file = outsideRecording("b.wav");
    QProcess second;
    // The file is given by its bare name, which means something only in the second process's
    // working directory. It reaches this process, whose directory is another, only if the second
    // start sends a full path.
    second.setWorkingDirectory(QString::fromStdString(file.parent_path().string()));
    second.start(QStringLiteral(HARMOLADE_EXECUTABLE), {QStringLiteral("b.wav")});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20s)) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Exit code 0 stands for files handed over; the test with the refusing listener expects 1.
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // The running application asks to be brought forward as well as taking the file, even with no
    // window loaded, as here.
    EXPECT_TRUE(raised);
    ASSERT_TRUE(waitUntil([&] { return app->importer().songToOpen().has_value(); }));
    ASSERT_EQ(app->library().songs().size(), 1u);
    EXPECT_EQ(app->library().songs().front().title, "b");
    ASSERT_TRUE(app->importer().songToOpen().has_value());
}

// Three recordings handed over at once: they become songs in the order they came, and the window opens
// only the last, so it builds one song screen and not three that replace each other.
TEST_F(ApplicationTest, ThreeFilesHandedOverAtOnceOpenOnlyTheLast) {
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    search.setHandler([](const FakeHttpServer::Request&) { return Reply::json(noResults()); });
    start();
    QQuickWindow* window = showWindow();
    ASSERT_NE(window, nullptr);
    window->resize(1400, 900);
    // The start-up adds the tutorial songs. Counting only after it has ended keeps them out of the
    // difference of three checked below.
    ASSERT_TRUE(waitUntil([&] { return !app->startup().isRunning(); }));
    const std::size_t before = app->library().songs().size();

    // Every selection the window makes is kept, not just the last. Empty ones are left out, since
    // clearing the selection opens no song.
    std::vector<QString> selected;
    QObject::connect(&app->libraryView(), &LibraryViewModel::selectionChanged, [&] {
        if (!app->libraryView().selection().isEmpty()) selected.push_back(app->libraryView().selection());
    });
    std::vector<const QObject*> screens;
    // Notes each song screen once, by its address; the pointers are only compared and never
    // followed, as a replaced screen may be gone by then.
    auto noteScreen = [&] {
        if (auto* screen = window->findChild<SongScreen*>(); screen && std::find(screens.begin(), screens.end(), screen) == screens.end())
            screens.push_back(screen);
    };
    // Emitted for each frame on the GUI thread, so looking through the window's objects there is
    // allowed, and a screen shown only briefly is still noticed.
    QObject::connect(window, &QQuickWindow::afterAnimating, noteScreen);

    QList<QUrl> urls;
    for (const char* name : {"First.wav", "Second.wav", "Third.wav"})
        urls << QUrl::fromLocalFile(QString::fromStdString(outsideRecording(name).string()));
    app->receiveFromAnotherStart(urls);

    auto songNamed = [&](const std::string& title) -> std::optional<Song> {
        for (const Song& song : app->library().songs())
            if (song.title == title) return song;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return songNamed("Third") && app->libraryView().selection() == QString::fromStdString(songNamed("Third")->id.toString()); }, 30s));
    // The selection can change before the screen for it is built, so the screen is waited for
    // separately. Noting it here too covers the case that no frame has been drawn since.
    ASSERT_TRUE(waitUntil([&] {
        noteScreen();
        auto* screen = window->findChild<SongScreen*>();
        return screen && screen->song().title == "Third";
    }));
    // Gives a late selection or addition the chance to arrive before the counts are taken.
    spinEvents();
    EXPECT_EQ(app->library().songs().size(), before + 3);
    const auto first = songNamed("First");
    const auto second = songNamed("Second");
    const auto third = songNamed("Third");
    ASSERT_TRUE(first && second && third);
    // Strictly earlier: two songs with the same time would fail too, since their order could not
    // be told.
    EXPECT_LT(first->addedAt, second->addedAt) << "the songs were not added in the order handed over";
    EXPECT_LT(second->addedAt, third->addedAt) << "the songs were not added in the order handed over";
    // One entry is expected. Had the window opened each song as it was added, the ids of the first
    // two would stand before it.
    EXPECT_EQ(selected, std::vector<QString>{QString::fromStdString(third->id.toString())})
        << "the window opened songs it replaced at once";
    EXPECT_EQ(screens.size(), 1u) << "the window built a song screen for each added song";
}

TEST_F(ApplicationTest, ASecondStartWhoseFileTheRunningOneRefusesSaysSoAndEnds) {
    // The running instance (here a listener that refuses every message) keeps its socket: the second
    // start neither counts the file as handed over nor starts over it.
    QLocalServer running;
    // Takes the very path the second process will try; that process inherits this one's
    // environment and so works out the same one.
    ASSERT_TRUE(running.listen(SingleInstance::defaultSocketPath())) << running.errorString().toStdString();
    int refusals = 0;
    QObject::connect(&running, &QLocalServer::newConnection, [&] {
        QLocalSocket* socket = running.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, &refusals] {
            // A message ends with a line break. Its text does not matter here, so pieces that come
            // before the break are simply dropped and only the end of the message is answered.
            if (!socket->readAll().contains('\n')) return;
            ++refusals;
            socket->write("refused\n");
            // Disconnecting waits until the written answer has gone out, so the second start can
            // still read it.
            socket->disconnectFromServer();
        });
    });

    const fs::path file = outsideRecording("c.wav");
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(file.parent_path().string()));
    second.start(QStringLiteral(HARMOLADE_EXECUTABLE), {QStringLiteral("c.wav")});
    // The listener lives on this thread, so the wait has to keep its events moving. A blocking
    // wait for the process would leave the second start without its answer.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20s)) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("did not take the files")) << "the second start said nothing";
    // One refusal: the second start did not try again after the first answer.
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(running.isListening());
}

TEST_F(ApplicationTest, ClosingTheWindowLetsItsContentGoAndAnotherStartBringsItBack) {
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    search.setHandler([](const FakeHttpServer::Request&) { return Reply::json(noResults()); });
    start();
    QQuickWindow* window = showWindow();
    ASSERT_NE(item("libraryView"), nullptr);
    // The start-up has to be over before the window closes, so that finding it running later
    // proves it was started anew.
    ASSERT_TRUE(waitUntil([&] { return !app->startup().isRunning(); }));

    window->close();
    // The content is let go some time after the close, hence the wait. The window object itself
    // stays, and the same pointer is used again below.
    EXPECT_TRUE(waitUntil([&] { return item("libraryView") == nullptr; }));
    EXPECT_FALSE(window->isVisible());

    // An empty list is what a second start without files sends: it brings back the window and adds
    // nothing.
    app->receiveFromAnotherStart({});
    EXPECT_TRUE(window->isVisible());
    // Checked without a wait, as the start-up has to be under way as soon as the call returns.
    EXPECT_TRUE(app->startup().isRunning()) << "the start-up sequence runs again";
    EXPECT_TRUE(waitUntil([&] { return item("libraryView") != nullptr; }));
}

TEST_F(ApplicationTest, MenuCommandsOpenTheirSheetsAndClosingThemClearsTheFlags) {
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    start();
    showWindow();
    ASSERT_NE(item("libraryView"), nullptr);
    AppCommands& commands = app->commands();
    auto* findSheet = engine->rootObjects().constLast()->findChild<QObject*>(QStringLiteral("findSheet"));
    ASSERT_NE(findSheet, nullptr);

    // The flag is what the menu command sets. Closing the sheet from its own side must put it back
    // to false, since a flag left at true could not turn true again and the second request would
    // show nothing.
    commands.setShowFind(true);
    ASSERT_TRUE(waitUntil([&] { return findSheet->property("visible").toBool(); }));
    QMetaObject::invokeMethod(findSheet, "close");
    ASSERT_TRUE(waitUntil([&] { return !commands.showFind(); }));
    commands.setShowFind(true);
    EXPECT_TRUE(waitUntil([&] { return findSheet->property("visible").toBool(); }));
}

TEST_F(ApplicationTest, TheKeysCommandShowsTheKeysSheetOverTheWindow) {
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    start();
    QQuickWindow* window = showWindow();
    ASSERT_NE(item("libraryView"), nullptr);
    auto* sheet = window->findChild<QQuickWindow*>(QStringLiteral("keysSheet"));
    ASSERT_NE(sheet, nullptr);
    // The transient parent ties the sheet to this window, and window modality then blocks input to
    // that window while leaving unrelated ones alone.
    EXPECT_EQ(sheet->transientParent(), window);

    app->menus().showKeys();
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->modality(), Qt::WindowModal);
    sheet->close();  // as Escape, "Done" or the window's own close button do
    EXPECT_TRUE(waitUntil([&] { return !app->commands().showKeys(); }));
    app->menus().showKeys();
    EXPECT_TRUE(waitUntil([&] { return sheet->isVisible(); })) << "the command works again";
}

// Sheets asked for while the window comes up are on screen once it is: the question of what the
// user plays at a start with sign-in skipped, and an add-a-song sheet asked for before the window.
TEST_F(ApplicationTest, SheetsAskedForAsTheWindowComesUpStayOnScreen) {
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    start();
    // Set before the window exists, so its content finds the flag already true and sees no change
    // it could react to.
    app->commands().setShowFind(true);
    QQuickWindow* window = showWindow();
    ASSERT_NE(item("libraryView"), nullptr);
    auto* question = window->findChild<QQuickWindow*>(QStringLiteral("instrumentQuestion"));
    auto* findSheet = window->findChild<QQuickWindow*>(QStringLiteral("findSheet"));
    ASSERT_NE(question, nullptr);
    ASSERT_NE(findSheet, nullptr);

    // Longer than showWindow has already waited, so a sheet that shows briefly and is then hidden
    // would be gone by now.
    spinEvents(200ms);
    EXPECT_TRUE(question->isVisible()) << "the instrument question is still asked";
    EXPECT_TRUE(app->libraryView().askingInstrument());
    EXPECT_TRUE(app->settings().value(keys::playerInstrument).isEmpty()) << "nothing was answered for the user";
    EXPECT_TRUE(findSheet->isVisible());
    // The flag must still agree with the sheet; an early hiding that was taken for the user
    // closing it would have cleared it.
    EXPECT_TRUE(app->commands().showFind());
}

// A menu of the menu bar closed with Escape while the pointer still rests on its title leaves the bar
// at rest: the next click on another title opens that menu, and the title no longer stays lit.
TEST_F(ApplicationTest, AMenuClosedWithEscapeLeavesTheMenuBarReadyForTheNextClick) {
    {
        // The block ends the Settings object before start(), so the application reads finished
        // values.
        Settings settings(settingsFile());
        settings.setValue(keys::accountSkippedSignIn, true);
        settings.setValue(keys::playerInstrument, QStringLiteral("bass"));  // no question over the window
    }
    // Controls follow the pointer as on a desktop, which the offscreen platform does not say it has.
    struct HoverOn {
        // Set before the window's controls are made. The destructor takes it back even when an
        // ASSERT leaves the test early, so later tests run without it.
        HoverOn() { qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1"); }
        ~HoverOn() { qunsetenv("QT_QUICK_CONTROLS_HOVER_ENABLED"); }
    } hoverOn;
    start();
    QQuickWindow* window = showWindow();
    ASSERT_NE(window, nullptr);
    QObject* helpMenu = window->findChild<QObject*>(QStringLiteral("helpMenu"));
    QObject* fileMenu = window->findChild<QObject*>(QStringLiteral("fileMenu"));
    ASSERT_TRUE(helpMenu && fileMenu);
    // The bar makes its titles itself and gives them no object name, so they are found by class in
    // the scene and matched through the menu each one opens.
    const auto titleOf = [&](QObject* menu) -> QQuickItem* {
        for (QQuickItem* item : allItems(window->contentItem()))
            if (item->inherits("QQuickMenuBarItem") && item->property("menu").value<QObject*>() == menu) return item;
        return nullptr;
    };
    QQuickItem* helpTitle = titleOf(helpMenu);
    QQuickItem* fileTitle = titleOf(fileMenu);
    ASSERT_TRUE(helpTitle && fileTitle);
    // Scene coordinates are what the simulated mouse takes as positions in the window.
    const auto middle = [](QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); };

    QTest::mouseMove(window, middle(helpTitle));
    QTest::mouseClick(window, Qt::LeftButton, {}, middle(helpTitle));
    ASSERT_TRUE(waitUntil([&] { return helpMenu->property("visible").toBool(); }));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !helpMenu->property("visible").toBool(); }));
    // The pointer is still on the title. This leaves time for anything that would open the menu
    // again or keep the bar active.
    spinEvents(300ms);

    // While a menu is open, moving to another title opens that one's menu and a click on it closes
    // it. A bar that still believed itself active would therefore close "File" at the click below,
    // where it should open.
    QTest::mouseMove(window, middle(fileTitle));
    spinEvents(100ms);
    QTest::mouseClick(window, Qt::LeftButton, {}, middle(fileTitle));
    EXPECT_TRUE(waitUntil([&] { return fileMenu->property("visible").toBool(); }, 2s)) << "the first click opens the menu";
    EXPECT_FALSE(helpTitle->property("highlighted").toBool());

    // A click on the open menu's title still closes it, and it stays closed.
    QTest::mouseClick(window, Qt::LeftButton, {}, middle(fileTitle));
    EXPECT_TRUE(waitUntil([&] { return !fileMenu->property("visible").toBool(); }));
    spinEvents(300ms);
    EXPECT_FALSE(fileMenu->property("visible").toBool());
}

TEST_F(ApplicationTest, ASignedInWindowKeepsTheServerUpToDateAndOpensTheAccountSheet) {
    {
        // Signed in means two things together: the account in the settings and the token in the
        // keychain. The fixture removes the token before each test, so it has to be written here.
        Settings settings(settingsFile());
        settings.setValue(keys::accountCurrent,
                          QByteArray(R"({"id":"8F4A5C1E-2B3D-4E5F-8A9B-0C1D2E3F4A5B","email":"mara.vell@example.org"})"));
        settings.setValue(SettingKey<QString>{"player.instrument", QString()}, QStringLiteral("bass"));
    }
    ASSERT_TRUE(Keychain::write(QStringLiteral("t0ken"), Keychain::sessionToken, false).ok());
    // A server error fails the refresh but leaves the user signed in; a 401 would end the session,
    // as the next test shows.
    server.route("GET", "/v1/me", Reply::json("{}", 500));
    server.route("PUT", "/v1/profile", Reply::empty(204));
    server.route("POST", "/v1/catalog/song-removed", Reply::empty(204));
    const Song song = makeSong("Harbour Lights", "The Tidewaters");
    storeSong(song);
    start();
    QQuickWindow* window = showWindow();
    ASSERT_NE(item("libraryView"), nullptr);

    // The profile goes to the server when the window shows.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& request : server.requests())
            if (request.path() == "/v1/profile") return true;
        return false;
    }));
    // Every profile request is looked at, not just the first, so a repeated one with other
    // contents fails too.
    for (const auto& request : server.requests()) {
        if (request.path() == "/v1/profile") {
            EXPECT_EQ(request.body, R"({"instrument":"bass"})");
        }
    }

    // A removed song is reported to the catalogue.
    ASSERT_TRUE(app->library().remove(song).ok());
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& request : server.requests())
            if (request.path() == "/v1/catalog/song-removed") return true;
        return false;
    }));

    // The account button shows the address and opens the sheet on the "Account" page.
    QQuickItem* button = item("accountButton");
    ASSERT_NE(button, nullptr);
    QMetaObject::invokeMethod(button, "clicked");
    auto* sheet = window->findChild<QObject*>(QStringLiteral("accountSheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("visible").toBool(); }));
    // Items in popups and stacks are found in the scene, not among QObject children.
    std::function<QQuickItem*(QQuickItem*, const QString&)> inScene = [&](QQuickItem* at, const QString& name) -> QQuickItem* {
        if (at->objectName() == name && at->isVisible()) return at;
        for (QQuickItem* child : at->childItems())
            if (QQuickItem* found = inScene(child, name)) return found;
        return nullptr;
    };
    // The page can come later than the sheet. Its button is used without a null check just below,
    // so the page has to be there first.
    ASSERT_TRUE(waitUntil([&] { return inScene(window->contentItem(), QStringLiteral("accountPage")) != nullptr; }));
    QMetaObject::invokeMethod(inScene(window->contentItem(), QStringLiteral("accountDone")), "clicked");
    EXPECT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
}

// The sign-in screen replaces the library view with the sheet still open; after skipping sign-in the
// "Account" button opens the sheet again, however the session ended.
TEST_F(ApplicationTest, TheAccountButtonWorksAgainAfterTheSessionEndsFromTheSheet) {
    enum class Ending { signOut, deleteAccount, refreshRefused };
    server.route("PUT", "/v1/profile", Reply::empty(204));
    server.route("POST", "/v1/auth/sign-out", Reply::empty(204));
    server.route("DELETE", "/v1/account", Reply::empty(204));
    // The refresh fails harmlessly until the session is to end.
    std::atomic<bool> sessionEnded{false};
    // Answers what the routes above do not. "/v1/me" is left to it because its answer changes
    // during the test: 500 until the session is to end, then 401. The flag is atomic as the
    // handler may run on another thread.
    server.setHandler([&](const FakeHttpServer::Request& request) {
        if (request.path() == "/v1/me") return Reply::json("{}", sessionEnded ? 401 : 500);
        return Reply::empty(404);
    });
    for (const Ending ending : {Ending::signOut, Ending::deleteAccount, Ending::refreshRefused}) {
        SCOPED_TRACE(static_cast<int>(ending));
        // The old application goes before its settings file is removed, so it cannot write the
        // file back. Removing it also forgets the skipped sign-in that ended the round before, and
        // account and token are then written afresh.
        close();
        sessionEnded = false;
        std::filesystem::remove(settingsFile().toStdString());
        Settings(settingsFile())
            .setValue(keys::accountCurrent, QByteArray(R"({"id":"8F4A5C1E-2B3D-4E5F-8A9B-0C1D2E3F4A5B","email":"a@b.c"})"));
        ASSERT_TRUE(Keychain::write(QStringLiteral("t0ken"), Keychain::sessionToken, false).ok());
        start();
        QQuickWindow* window = showWindow();
        ASSERT_NE(item("libraryView"), nullptr);
        ASSERT_TRUE(waitUntil([&] { return !app->startup().isRunning(); }));

        QMetaObject::invokeMethod(item("accountButton"), "clicked");
        // The sheet is looked up again at every try, since it may be made anew along with the
        // library view and an older pointer would then be dangling.
        ASSERT_TRUE(waitUntil([&] {
            auto* sheet = window->findChild<QObject*>(QStringLiteral("accountSheet"));
            return sheet && sheet->property("visible").toBool();
        }));
        switch (ending) {
            case Ending::signOut: app->accountSheet().signOut(); break;
            case Ending::deleteAccount: app->accountSheet().deleteAccount(); break;
            case Ending::refreshRefused:
                // The answer is switched before the refresh is asked for, so this very request
                // gets the 401. Its result is not needed: the sign-in screen shows the outcome.
                sessionEnded = true;
                (void)app->account().refresh();
                break;
        }
        ASSERT_TRUE(waitUntil([&] { return item("signInView") != nullptr; }));
        EXPECT_EQ(item("libraryView"), nullptr);
        // Nobody closed the sheet, yet the flag behind it must be false again, or the click on the
        // button below could not turn it on.
        EXPECT_FALSE(app->libraryView().showingAccount());

        QMetaObject::invokeMethod(item("signInCornerButton"), "clicked");
        ASSERT_TRUE(waitUntil([&] { return item("accountButton") != nullptr; }));
        QMetaObject::invokeMethod(item("accountButton"), "clicked");
        EXPECT_TRUE(waitUntil([&] {
            auto* sheet = window->findChild<QObject*>(QStringLiteral("accountSheet"));
            return sheet && sheet->property("visible").toBool();
        })) << "the account sheet opens again";
    }
}

TEST_F(ApplicationTest, MediaServersSeeTheConfiguredVersionAndOneDeviceAcrossStarts) {
    config.version = "4.5.6";
    config.plexDirectDomain = ".plex.direct";
    // Copied out, because the second start() below destroys the application this came from.
    const QString device = start().musicSources().deviceID();
    EXPECT_EQ(app->musicSources().appVersion(), "4.5.6");
    // The configured domain and the label before it are dropped, and the dashes of the first label
    // become dots: "10-0-0-5" is shown as 10.0.0.5.
    EXPECT_EQ(app->musicSources().displayHost("10-0-0-5.0123abcd.plex.direct"), "10.0.0.5");
    EXPECT_EQ(app->settings().store().value("musicSources.deviceID").toString(), device);
    EXPECT_EQ(start().musicSources().deviceID(), device) << "the next start sends the same device";
}

TEST_F(ApplicationTest, AnOpenedSongFileIsInstalledAndAnOpenedTabAsksForItsSong) {
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    search.setHandler([](const FakeHttpServer::Request&) { return Reply::json(noResults()); });
    start();
    QQuickWindow* window = showWindow();
    ASSERT_NE(item("libraryView"), nullptr);

    Song song = makeSong("Harbour Lights", "The Tidewaters");
    const fs::path songFile = root().parent_path() / "picked" / "Harbour Lights.harmolade";
    writeSongFile(songFile, songFileOf(song, {"vocals"}, playableRecording()));
    const fs::path tab = outsideFile("Harbour Lights.gp5", guitarProBytes());
    // Both files go in one call: the song file needs no answer and is installed, while the tab has
    // to wait for the user.
    app->openUrls({QUrl::fromLocalFile(QString::fromStdString(songFile.string())),
                   QUrl::fromLocalFile(QString::fromStdString(tab.string()))});
    ASSERT_TRUE(waitUntil([&] { return !app->importer().isBusy(); }, 20s));
    // Found under the id made above, so installing keeps the id written in the song file and does
    // not give out a new one.
    ASSERT_TRUE(app->library().song(song.id).has_value());
    EXPECT_EQ(app->library().song(song.id)->addedFrom, "mac");

    // No song was expected: the question asks which one.
    auto* question = window->findChild<QObject*>(QStringLiteral("question"));
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(waitUntil([&] { return question->property("visible").toBool(); }));
    EXPECT_EQ(app->arrivingTab().title(), QStringLiteral("Which song is this tab for?"));
    app->arrivingTab().trigger(1);  // "Cancel"
    EXPECT_TRUE(waitUntil([&] { return !question->property("visible").toBool(); }));
    // Cancelling drops the tab; it does not stay waiting for a song.
    EXPECT_FALSE(app->importer().arrivingTab());

    // A file that is no song file: the window says so, and closing the alert clears the message.
    const fs::path broken = outsideFile("broken.harmolade", "not a song file");
    app->openUrls({QUrl::fromLocalFile(QString::fromStdString(broken.string()))});
    auto* alert = window->findChild<QObject*>(QStringLiteral("failureAlert"));
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(waitUntil([&] { return alert->property("visible").toBool(); }, 20s));
    QMetaObject::invokeMethod(alert, "close");
    // The message has to be gone before the next file is opened, or the wait for the alert there
    // would be met by this one.
    EXPECT_TRUE(waitUntil([&] { return !app->importer().failure().has_value(); }));

    // A song file whose recording was cut short does not become a song either.
    Song cut = makeSong("Cut Short", "The Tidewaters");
    const fs::path cutFile = root().parent_path() / "picked" / "Cut Short.harmolade";
    // Only the first 3000 bytes of the recording go in, while the song file around it is written
    // like the good one above. It can be refused only by looking at the recording itself.
    writeSongFile(cutFile, songFileOf(cut, {"vocals"}, playableRecording(2, 2.0).substr(0, 3000)));
    app->openUrls({QUrl::fromLocalFile(QString::fromStdString(cutFile.string()))});
    ASSERT_TRUE(waitUntil([&] { return alert->property("visible").toBool(); }, 20s));
    EXPECT_FALSE(app->library().song(cut.id).has_value());
    QMetaObject::invokeMethod(alert, "close");
}

}  // namespace

namespace {

// Files refused by the intake, opened together: one alert names each, under a title that says whether
// they were tabs or songs.
TEST_F(ApplicationTest, RefusedFilesOpenedTogetherAreEachNamedUnderWhatTheyWere) {
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    search.setHandler([](const FakeHttpServer::Request&) { return Reply::json(noResults()); });
    start();
    QQuickWindow* window = showWindow();
    ASSERT_NE(item("libraryView"), nullptr);
    auto* alert = window->findChild<QObject*>(QStringLiteral("failureAlert"));
    ASSERT_NE(alert, nullptr);

    const std::string whole = readFile(fixturesDir() / "guitar-pro" / "practice-song.gp");
    const auto url = [](const fs::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); };
    QList<QUrl> fiveTabs;
    QStringList tabLines;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "Cut " + std::to_string(i) + ".gp";
        // Cuts the tab after one to five sixths, so none is whole: of 6000 bytes the first keeps
        // 1000 and the last 5000. Multiplying before dividing keeps the rounding below one byte.
        fiveTabs.push_back(url(outsideFile(name, whole.substr(0, whole.size() * static_cast<std::size_t>(i) / 6))));
        tabLines.push_back(QString::fromStdString("“" + name + "”: This tab couldn't be read."));
    }
    const QString notATab = QString::fromUtf8(SongImporter::kNotATab);
    const QString notOpened = QString::fromUtf8(SongImporter::kNotOpened);
    // The title follows from the mixture: one tab, several tabs, a song, or "these files" when
    // both kinds were refused. The lines name each file in all cases.
    const struct {
        const char* name;
        QList<QUrl> files;
        QString title;
        QStringList lines;  // in any order: song files and tabs are refused each at their own pace
    } cases[] = {
        {"five tabs cut short", fiveTabs, "Couldn't add the tabs", tabLines},
        {"a text file named as a tab", {url(outsideFile("Notes.gp5", "just text"))}, "Couldn't add the tab",
         {"“Notes.gp5”: " + notATab}},
        {"a song file that isn't one", {url(outsideFile("Broken.harmolade", "not a song file"))}, "Couldn't add the song",
         {"“Broken.harmolade”: " + notOpened}},
        {"a song file and a tab", {url(outsideFile("Other.harmolade", "not one either")), url(outsideFile("Text.gp", "text"))},
         "Couldn't add these files", {"“Other.harmolade”: " + notOpened, "“Text.gp”: " + notATab}},
    };
    const auto sorted = [](QStringList lines) {
        lines.sort();
        return lines;
    };
    // What the alert shows on screen, not only what it holds.
    const std::function<QQuickItem*(QQuickItem*)> shownLabel = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == QStringLiteral("failureText") && item->isVisible()) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = shownLabel(child)) return found;
        return nullptr;
    };
    // One line of the label stands for one refused file. With no visible label the list is empty,
    // which matches none of the cases.
    const auto shownLines = [&] {
        QQuickItem* label = shownLabel(window->contentItem());
        return label ? sorted(label->property("text").toString().split('\n')) : QStringList();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList expected = sorted(c.lines);
        app->openUrls(c.files);
        // A case without an alert is recorded and skipped, so the remaining ones still run.
        if (!waitUntil([&] { return alert->property("visible").toBool(); }, 20s)) {
            ADD_FAILURE() << "no alert";
            continue;
        }
        // The alert may open at the first refusal and gain lines as the others come in, so its
        // text is waited for and not read once.
        EXPECT_TRUE(waitUntil([&] { return shownLines() == expected; }, 20s))
            << "shown: " << shownLines().join('|').toStdString();
        EXPECT_EQ(alert->property("title").toString().toStdString(), c.title.toStdString());
        QMetaObject::invokeMethod(alert, "close");
        // Each case needs an empty start: lines left from this one would be counted with the next.
        ASSERT_TRUE(waitUntil([&] { return !app->importer().failure().has_value(); }));
    }
    // The window adds the tutorial songs by itself, so the library need not be empty; any other
    // song would have come from a refused file.
    for (const Song& song : app->library().songs()) EXPECT_TRUE(Tutorial::isBuiltIn(song.id)) << song.title;
    EXPECT_FALSE(app->importer().arrivingTab());
}

TEST_F(ApplicationTest, TheSettingsWindowConnectsMediaServers) {
    FakeHttpServer plex;
    // The first answer gives the id 5, which the second address then asks about. Its token is
    // null, meaning not yet allowed, so the sign-in goes on waiting until the window is closed.
    plex.route("POST", "/api/v2/pins", FakeHttpServer::Reply::json(R"({"id":5,"code":"PIN5"})"));
    plex.route("GET", "/api/v2/pins/5", FakeHttpServer::Reply::json(R"({"authToken":null})"));
    config.plexServiceBase = plex.base();
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    start();
    // Stored secrets are found under this name, so changing it would leave those already saved out
    // of reach.
    EXPECT_EQ(app->sources().secrets().service(), "org.harmolade.Harmolade.musicSources");
    QQuickWindow* window = showWindow();
    ASSERT_NE(window, nullptr);
    auto* settingsWindow = window->findChild<QQuickWindow*>(QStringLiteral("settings"));
    ASSERT_NE(settingsWindow, nullptr);
    app->menus().openSettings();
    ASSERT_TRUE(waitUntil([&] { return settingsWindow->isVisible(); }));
    auto* view = settingsWindow->findChild<QQuickItem*>(QStringLiteral("sourcesSettings"));
    ASSERT_NE(view, nullptr);
    // The page shows the application's own model, so what is done to it below is what the window
    // shows.
    EXPECT_EQ(view->property("model").value<QObject*>(), &app->sourcesSettings());

    // The sign-in asks the configured service and opens Plex's page in the browser.
    SourcesSettings& screen = app->sourcesSettings();
    screen.form().signInWithPlex();
    // Two requests: the one that makes the code and the first question whether it was accepted.
    // The opener only records the page's address, so no browser starts.
    ASSERT_TRUE(waitUntil([&] { return plex.requestCount() >= 2; }));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(opener.opened[0].toString().startsWith(config.plexSignInPage + "#?clientID=")) << opener.opened[0].toString().toStdString();

    // Closing the window leaves a fresh form for the next opening.
    screen.setKindIndex(3);
    settingsWindow->close();
    ASSERT_TRUE(waitUntil([&] { return !app->menus().settingsShown(); }));
    EXPECT_EQ(screen.kindIndex(), 0);
    EXPECT_FALSE(screen.form().signingIn());
}

// "Music Sources…" in the find-a-song sheet opens the settings window, which takes input while the
// sheet stays open; a server connected there is named in the sheet's hint at once.
TEST_F(ApplicationTest, TheFindSheetLeavesTheSettingsWindowUsableAndNamesANewServer) {
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    start();
    QQuickWindow* window = showWindow();
    ASSERT_NE(item("libraryView"), nullptr);
    auto* settingsWindow = window->findChild<QQuickWindow*>(QStringLiteral("settings"));
    ASSERT_NE(settingsWindow, nullptr);

    FindSongModel* sheet = openFindSheet(window);
    ASSERT_NE(sheet, nullptr);
    auto* findSheet = window->findChild<QQuickWindow*>(QStringLiteral("findSheet"));
    EXPECT_TRUE(sheet->showsConnectButton());
    sheet->openSettings();
    ASSERT_TRUE(waitUntil([&] { return settingsWindow->isVisible(); }));
    EXPECT_TRUE(findSheet->isVisible());

    // A click reaches the settings window (a window the sheet blocks never sees it).
    struct PressCounter : QObject {
        int presses = 0;
        // Returning false lets the event go on to the window, so counting does not change how it
        // behaves.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress) ++presses;
            return false;
        }
    } counter;
    settingsWindow->installEventFilter(&counter);
    QTest::mouseClick(settingsWindow, Qt::LeftButton, {}, QPoint(260, 470));
    EXPECT_EQ(counter.presses, 1) << "the settings window takes input while the sheet is open";

    SourceAccount account;
    account.id = Uuid::random();
    account.name = QStringLiteral("Home");
    account.baseURL = QUrl(QStringLiteral("http://127.0.0.1:1"));
    ASSERT_TRUE(app->sources().add(account, QStringLiteral("secret")).ok());
    // Read straight after the addition, with no wait: the sheet has to learn of the new server
    // within that call.
    EXPECT_FALSE(sheet->showsConnectButton());
    auto* hint = findSheet->findChild<QQuickItem*>(QStringLiteral("hintText"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->property("text").toString().contains(QStringLiteral("Home"))) << hint->property("text").toString().toStdString();
    // The fixture clears only the session token, so the secret stored with this server is taken
    // away here and does not reach later tests.
    app->sources().remove(account);
}

// Offline, a pasted video link says in a sentence that the look-up failed, not the network's words.
TEST_F(ApplicationTest, AVideoLinkThatCannotBeLookedUpSaysSoInASentence) {
    // An address that refuses the connection stands for being offline. It has to be set before
    // start(), which hands config to the application.
    config.youTubeOEmbed = FakeHttpServer::refusingUrl(QStringLiteral("/oembed")).toString();
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    start();
    QQuickWindow* window = showWindow();
    ASSERT_NE(item("libraryView"), nullptr);
    FindSongModel* sheet = openFindSheet(window);
    ASSERT_NE(sheet, nullptr);

    sheet->setQuery(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    // The link is recognised from its text alone, before anything is asked of the network.
    EXPECT_EQ(sheet->showing(), QStringLiteral("video"));
    sheet->addTypedVideo();
    ASSERT_TRUE(waitUntil([&] { return sheet->error().has_value(); }));
    EXPECT_EQ(*sheet->error(), QStringLiteral("Couldn't look up the video. Check your connection."));
    for (const Song& song : app->library().songs()) EXPECT_FALSE(song.youtubeID) << "no video song was made";
}

// The video service's hosts come from the configuration: a link to a host set through HARMOLADE_YOUTUBE_…
// is a video in the find field, the compiled host then is plain text, and the look-up asks the
// configured oEmbed endpoint.
TEST_F(ApplicationTest, TheFindFieldKnowsTheConfiguredVideoHosts) {
    FakeHttpServer oEmbed;
    oEmbed.route("GET", "/oembed", FakeHttpServer::Reply::json(R"({"title":"Tuned In","author_name":"Band - Topic"})"));
    const std::vector<std::pair<const char*, QByteArray>> hosts = {
        {"HARMOLADE_YOUTUBE_SHORT_LINK_HOST", "v.example.test"},
        {"HARMOLADE_YOUTUBE_WEB_HOST", "videos.example.test"},
        {"HARMOLADE_YOUTUBE_EMBED_HOST", "embed.example.test"},
        {"HARMOLADE_YOUTUBE_OEMBED", oEmbed.url(QStringLiteral("/oembed")).toString().toUtf8()},
    };
    // The variables are set only while the configuration is read and removed at once. Just the
    // four video fields are then copied, so the fixture's fake search and server addresses stay in
    // place.
    for (const auto& [variable, value] : hosts) qputenv(variable, value);
    const AppConfig configured = AppConfig::fromEnvironment();
    for (const auto& [variable, value] : hosts) qunsetenv(variable);
    config.youTubeShortLinkHost = configured.youTubeShortLinkHost;
    config.youTubeWebHost = configured.youTubeWebHost;
    config.youTubeEmbedHost = configured.youTubeEmbedHost;
    config.youTubeOEmbed = configured.youTubeOEmbed;
    Settings(settingsFile()).setValue(keys::accountSkippedSignIn, true);
    start();
    QQuickWindow* window = showWindow();
    ASSERT_NE(item("libraryView"), nullptr);
    FindSongModel* sheet = openFindSheet(window);
    ASSERT_NE(sheet, nullptr);

    const std::vector<std::pair<QString, QString>> typed = {
        {"https://www.videos.example.test/watch?v=dQw4w9WgXcQ", "video"},
        {"m.videos.example.test/shorts/dQw4w9WgXcQ", "video"},
        {"v.example.test/dQw4w9WgXcQ?t=3", "video"},
        {"https://www.embed.example.test/embed/dQw4w9WgXcQ", "video"},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "results"},
        {"https://youtu.be/dQw4w9WgXcQ", "results"},
        {"https://notvideos.example.test/watch?v=dQw4w9WgXcQ", "results"},
    };
    for (const auto& [text, showing] : typed) {
        sheet->setQuery(text);
        EXPECT_EQ(sheet->showing(), showing) << text.toStdString();
    }

    sheet->setQuery(QStringLiteral("https://www.videos.example.test/watch?v=dQw4w9WgXcQ"));
    sheet->addTypedVideo();
    std::optional<Song> made;
    // An error ends the wait as well, so a failed look-up is reported with its own words and not
    // as a time-out.
    ASSERT_TRUE(waitUntil([&] {
        for (const Song& song : app->library().songs())
            if (song.youtubeID) made = song;
        return made.has_value() || sheet->error().has_value();
    }));
    ASSERT_TRUE(made) << sheet->error().value_or(QString()).toStdString();
    EXPECT_EQ(made->youtubeID, "dQw4w9WgXcQ");
    EXPECT_EQ(made->title, "Tuned In");
    ASSERT_EQ(oEmbed.requests().size(), 1u);
    // The link travels percent-encoded inside the query, so it is decoded fully before being
    // compared with what was typed.
    const QUrlQuery asked(QString::fromUtf8(oEmbed.requests()[0].query()));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
              QStringLiteral("https://www.videos.example.test/watch?v=dQw4w9WgXcQ"));
}

}  // namespace
