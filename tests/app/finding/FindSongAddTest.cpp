// Adding what was picked in the find-a-song sheet: library songs, files, server downloads, replaced
// recordings, videos, failures, and adds that outlive their sheet.

#include <fstream>

#include <QLocale>
#include <gtest/gtest.h>

#include "app/finding/FindSongModel.h"
#include "tests/app/finding/FakeFindSongServices.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WavFile.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

// Stands in for whatever opens the sheet: it keeps the fake services, the manual clock and the
// model, and notes what the model's two callbacks report. The model is declared after the folder,
// services and scheduler, so it is destroyed before them. The callbacks hold a pointer to this
// struct, so it must stay where it is until the last add has ended.
struct AddingSheet {
    TemporaryFolder folder;
    // Shared with the model, so a test can still read what the fake recorded after the model has
    // been reset.
    std::shared_ptr<FakeFindSongServices> services = std::make_shared<FakeFindSongServices>(folder.path());
    ManualScheduler scheduler;
    std::vector<Uuid> picked;
    int dismissed = 0;
    std::unique_ptr<FindSongModel> model;
    SourceAccount jellyfin;

    // Every test starts with one connected Jellyfin account. Tests about a missing account or a
    // missing secret change the fake's lists afterwards.
    AddingSheet() {
        jellyfin.id = Uuid::random();
        jellyfin.kind = SourceKind::jellyfin;
        jellyfin.name = QStringLiteral("Home");
        jellyfin.baseURL = QUrl(QStringLiteral("http://127.0.0.1:1"));
        services->accountList = {jellyfin};
    }

    // May be called again for a second sheet on the same services. The picked songs and the
    // dismiss count carry over, so later checks have to allow for what the first sheet added.
    void make(std::optional<Song> upgrading = std::nullopt) {
        FindSongModel::Setup setup;
        setup.upgrading = std::move(upgrading);
        setup.onPicked = [this](const Uuid& id) { picked.push_back(id); };
        setup.dismiss = [this] { ++dismissed; };
        // A fixed locale keeps the results the same whatever the language and region of the
        // machine running the tests.
        setup.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        model = std::make_unique<FindSongModel>(services, scheduler, std::move(setup));
        model->open();
    }
    void search(const QString& text) {
        model->setQuery(text);
        scheduler.advance(FindSongModel::typingPause);
        // Waiting only for the search to stop could succeed before it had produced anything, so a
        // section must exist too. A failed ASSERT here leaves this helper but not the test that
        // called it.
        ASSERT_TRUE(waitUntil([&] { return !model->isSearching() && !model->finder().sections().empty(); }));
        spinEvents(20ms);
    }
    // A server's section is keyed by its account's id. Tests use the same string to set the fake's
    // answer and to build the hit's id.
    QString serverSection() const { return QString::fromStdString(jellyfin.id.toString()); }
    // Built anew on each call but always with the same id, since the account's id is set once.
    // Tests can therefore call it again to find the row or compare the choice.
    FoundSong serverHit() const {
        SourceTrack track;
        track.id = QStringLiteral("t1");
        track.title = QStringLiteral("Track");
        track.artist = QStringLiteral("Band");
        track.downloadURL = QUrl(QStringLiteral("http://127.0.0.1:1/t1"));
        FoundSong hit;
        hit.id = serverSection() + QStringLiteral("/t1");
        hit.title = track.title;
        hit.artist = track.artist;
        hit.origin = FoundSong::Server{track};
        return hit;
    }
    std::filesystem::path workRoot() const { return folder.path() / "work"; }
    bool workRootEmpty() const {
        // The order matters: is_empty throws for a path that does not exist, and a root that was
        // never created counts as empty.
        return !std::filesystem::exists(workRoot()) || std::filesystem::is_empty(workRoot());
    }
    // Writes the downloaded file (a second of audio unless the test gives the bytes) and finishes the download.
    void finishDownload(std::optional<std::string> bytes = std::nullopt) {
        // Call this only once pendingDownload is set, because the result is delivered through it.
        // The target's folder is created first, as opening a file for writing does not create its
        // parents.
        std::filesystem::create_directories(services->downloadTarget.parent_path());
        // This asks whether bytes were given, not how many, so a test can also produce a file with
        // nothing in it.
        if (bytes) {
            // The unnamed stream closes at the end of the statement, so the bytes are on disk
            // before the result below announces the file.
            std::ofstream(services->downloadTarget, std::ios::binary) << *bytes;
        } else {
            // 44100 samples at 44100 Hz in one channel make exactly one second.
            const std::vector<float> second(44100, 0.25F);
            ASSERT_TRUE(writePcm16Wav(services->downloadTarget, 44100, 1, second));
        }
        services->pendingDownload->addResult(SourceResult<std::filesystem::path>(services->downloadTarget));
        services->pendingDownload->finish();
    }
};

// The title and artist are set on the hit alone and appear nowhere in the files the tests write,
// so an import that carries them must have taken them from the hit.
FoundSong fileHit(const std::filesystem::path& file) {
    FoundSong hit;
    hit.id = QStringLiteral("file/1");
    hit.title = QStringLiteral("Local");
    hit.artist = QStringLiteral("Me");
    hit.origin = FoundSong::File{QUrl::fromLocalFile(QString::fromStdString(file.string()))};
    return hit;
}

// Calling pick directly needs the section a hit came from. Only the id is filled in, which lets a
// test start an add without searching first.
SongFinder::Section sectionOf(const QString& id) {
    SongFinder::Section section;
    section.id = id;
    return section;
}

}  // namespace

// A song already in the library needs no work, so the checks come straight after submit without
// waiting for events.
TEST(FindSongAdd, LibraryHitOpensTheSongWithoutAdding) {
    AddingSheet sheet;
    Song existing;
    existing.id = Uuid::random();
    sheet.services->library = {existing};
    FoundSong hit;
    hit.id = QStringLiteral("library/x");
    hit.origin = FoundSong::Library{existing.id};
    sheet.services->answers["library"] = std::vector<FoundSong>{hit};
    sheet.make();
    sheet.search(QStringLiteral("x"));
    // Nothing was clicked: the search itself selected the hit, and submit acts on that selection.
    ASSERT_EQ(sheet.model->chosen(), hit.id);
    sheet.model->submit();
    EXPECT_EQ(sheet.dismissed, 1);
    EXPECT_EQ(sheet.picked, std::vector<Uuid>{existing.id});
    EXPECT_TRUE(sheet.services->imports.empty());
}

TEST(FindSongAdd, FileIsImportedFromWhereItLies) {
    AddingSheet sheet;
    const auto file = sheet.folder / "song.mp3";
    std::ofstream(file) << "audio";
    sheet.services->answers["files"] = std::vector<FoundSong>{fileHit(file)};
    sheet.make();
    sheet.search(QStringLiteral("local"));
    // Activation goes by position among all the rows, so the index is looked up by key, which for
    // a hit is its id.
    sheet.model->activateRow(sheet.model->rows().indexOf(QStringLiteral("file/1")));
    // The add is marked as running before activateRow returns, so the sheet can block further
    // clicks without waiting for the event loop.
    EXPECT_EQ(sheet.model->adding(), QStringLiteral("file/1"));
    ASSERT_TRUE(waitUntil([&] { return !sheet.picked.empty(); }));
    ASSERT_EQ(sheet.services->imports.size(), 1u);
    const auto& import = sheet.services->imports[0];
    // The import gets the original path, not a copy in the working folder. The checks below show
    // that the file stays and no working folder is left.
    EXPECT_EQ(import.file, file);
    EXPECT_EQ(import.title, "Local");
    EXPECT_EQ(import.artist, "Me");
    EXPECT_EQ(import.source, "file");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(sheet.workRootEmpty());
    EXPECT_EQ(sheet.dismissed, 1);
    EXPECT_EQ(sheet.model->adding(), std::nullopt);
    EXPECT_TRUE(sheet.services->events.empty());  // the import queue reports a new song itself
}

TEST(FindSongAdd, ServerTrackDownloadsWithProgressThenImports) {
    AddingSheet sheet;
    sheet.services->answers[sheet.serverSection()] = std::vector<FoundSong>{sheet.serverHit()};
    sheet.make();
    sheet.search(QStringLiteral("track"));
    ASSERT_EQ(sheet.model->chosen(), sheet.serverHit().id);
    sheet.model->submit();
    // The download begins some time after submit, so the test waits for its promise before
    // touching the folder or the progress callback.
    ASSERT_TRUE(waitUntil([&] { return sheet.services->pendingDownload != nullptr; }));
    const auto work = sheet.services->downloadFolders.at(0);
    // The download gets a folder directly below the work root, so cleaning up can remove that
    // folder whole.
    EXPECT_EQ(work.parent_path(), sheet.workRoot());
    EXPECT_TRUE(std::filesystem::is_directory(work));

    // While it runs every row is disabled and clicks and Return do nothing.
    const auto* row = &sheet.model->rows().rows()[static_cast<std::size_t>(
        sheet.model->rows().indexOf(sheet.serverHit().id))];
    EXPECT_FALSE(row->enabled);
    EXPECT_TRUE(row->adding);
    sheet.model->submit();
    sheet.model->activateRow(sheet.model->rows().indexOf(sheet.serverHit().id));
    spinEvents(20ms);
    // Still one folder after events have run, so neither the second submit nor the click started
    // another download.
    EXPECT_EQ(sheet.services->downloadFolders.size(), 1u);

    // Progress from another thread reaches the model on the main thread, rising.
    std::thread([&] { sheet.services->downloadProgress(0.25); }).join();
    // 0.25, 0.5 and 0.75 are exact in binary, so comparing them with == is sound.
    ASSERT_TRUE(waitUntil([&] { return sheet.model->progress() == 0.25; }));
    // Two reports in quick succession may be seen as one, so only the last value is awaited.
    // Joining the thread keeps the captured references valid while it runs.
    std::thread([&] {
        sheet.services->downloadProgress(0.5);
        sheet.services->downloadProgress(0.75);
    }).join();
    ASSERT_TRUE(waitUntil([&] { return sheet.model->progress() == 0.75; }));

    sheet.finishDownload();
    ASSERT_TRUE(waitUntil([&] { return !sheet.picked.empty(); }));
    ASSERT_EQ(sheet.services->imports.size(), 1u);
    // The source gives the kind of server and not the account's own name, which is Home here.
    EXPECT_EQ(sheet.services->imports[0].source, "server_jellyfin");
    EXPECT_EQ(sheet.services->imports[0].title, "Track");
    EXPECT_EQ(sheet.services->imports[0].artist, "Band");
    // The download has to survive until the import has it, and be gone by the time the song is
    // picked. The checks below cover the second half.
    EXPECT_TRUE(sheet.services->imports[0].fileExisted);
    EXPECT_EQ(sheet.picked.back(), sheet.services->library.back().id);
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_FALSE(std::filesystem::exists(sheet.services->downloadTarget));
    EXPECT_EQ(sheet.model->adding(), std::nullopt);
}

// A track whose bytes are no audio (the server's error page, a cut file, nothing) adds nothing, says so
// in the server's words and leaves no download behind.
TEST(FindSongAdd, ServerTrackThatIsNotAudioAddsNothing) {
    // These 44100 samples are written as two channels of 16 bits. They need at least 88200 bytes,
    // so the first 3000 bytes used below hold only a small part of what the header announces.
    const std::vector<float> second(44100, 0.25F);
    TemporaryFolder wavs;
    ASSERT_TRUE(writePcm16Wav(wavs / "whole.wav", 44100, 2, second));
    const std::string whole = readFile(wavs / "whole.wav");
    const std::pair<const char*, std::string> cases[] = {
        {"an error page", "<html><body>Transcoding failed</body></html>"},
        {"nothing", ""},
        {"a WAV cut short of its header's length", whole.substr(0, 3000)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Each case gets a fresh sheet, so an error or folder from one case cannot satisfy the
        // checks of the next.
        AddingSheet sheet;
        sheet.services->answers[sheet.serverSection()] = std::vector<FoundSong>{sheet.serverHit()};
        sheet.make();
        sheet.search(QStringLiteral("track"));
        sheet.model->submit();
        ASSERT_TRUE(waitUntil([&] { return sheet.services->pendingDownload != nullptr; }));
        const auto work = sheet.services->downloadFolders.at(0);
        sheet.finishDownload(bytes);
        // The error is the only sign that the add has ended, since picked stays empty.
        ASSERT_TRUE(waitUntil([&] { return sheet.model->error().has_value(); }));
        EXPECT_EQ(sheet.model->error(), QStringLiteral("That track isn't an audio file Harmolade can open."));
        EXPECT_TRUE(sheet.services->imports.empty());
        EXPECT_TRUE(sheet.picked.empty());
        EXPECT_FALSE(std::filesystem::exists(sheet.services->downloadTarget));
        EXPECT_FALSE(std::filesystem::exists(work));
        EXPECT_EQ(sheet.model->adding(), std::nullopt);
    }
}

TEST(FindSongAdd, ServerHitOfAGoneAccountDoesNothing) {
    AddingSheet sheet;
    sheet.make();
    // The account goes away after the model was opened, so the pick has to look at the accounts as
    // they are now.
    sheet.services->accountList.clear();
    sheet.model->pick(sheet.serverHit(), sectionOf(sheet.serverSection()));
    // Nothing is expected to happen, so there is no condition to wait for. Events run briefly to
    // let a wrongly started download show itself.
    spinEvents(20ms);
    EXPECT_EQ(sheet.model->adding(), std::nullopt);
    EXPECT_TRUE(sheet.services->downloadFolders.empty());

    sheet.services->accountList = {sheet.jellyfin};
    // The account is back in the list but has no stored secret, which must have the same outcome
    // as no account at all.
    sheet.services->withoutSecret = {sheet.jellyfin.id};
    sheet.model->pick(sheet.serverHit(), sectionOf(sheet.serverSection()));
    spinEvents(20ms);
    EXPECT_EQ(sheet.model->adding(), std::nullopt);
    EXPECT_TRUE(sheet.services->downloadFolders.empty());
}

TEST(FindSongAdd, FailedDownloadShowsTheErrorAndCleansUp) {
    AddingSheet sheet;
    sheet.make();
    sheet.model->pick(sheet.serverHit(), sectionOf(sheet.serverSection()));
    ASSERT_TRUE(waitUntil([&] { return sheet.services->pendingDownload != nullptr; }));
    // A leftover file makes the folder non-empty, so removing just an empty directory would not be
    // enough.
    std::ofstream(sheet.services->downloadFolders[0] / "partial.flac") << "half";
    sheet.services->pendingDownload->addResult(
        SourceResult<std::filesystem::path>(makeError("download", "The server refused the sign-in.")));
    sheet.services->pendingDownload->finish();
    ASSERT_TRUE(waitUntil([&] { return sheet.model->error().has_value(); }));
    EXPECT_EQ(sheet.model->error(), QStringLiteral("The server refused the sign-in."));
    EXPECT_EQ(sheet.model->adding(), std::nullopt);
    EXPECT_TRUE(sheet.workRootEmpty());
    EXPECT_TRUE(sheet.picked.empty());
    // A failure keeps the sheet open, where the message can be read and another hit tried.
    EXPECT_EQ(sheet.dismissed, 0);
    sheet.model->clearError();
    EXPECT_EQ(sheet.model->error(), std::nullopt);

    // A cancelled download shows nothing.
    sheet.model->pick(sheet.serverHit(), sectionOf(sheet.serverSection()));
    // pendingDownload may still hold the first attempt's promise, so the second attempt is
    // recognised by its folder.
    ASSERT_TRUE(waitUntil([&] { return sheet.services->downloadFolders.size() == 2; }));
    sheet.services->pendingDownload->addResult(SourceResult<std::filesystem::path>::cancelled());
    sheet.services->pendingDownload->finish();
    ASSERT_TRUE(waitUntil([&] { return !sheet.model->adding(); }));
    EXPECT_EQ(sheet.model->error(), std::nullopt);
}

TEST(FindSongAdd, WorkingFolderFailureAndImportFailureAreShown) {
    AddingSheet sheet;
    const auto file = sheet.folder / "song.mp3";
    std::ofstream(file) << "audio";
    sheet.make();
    // A local file needs a working folder too, so failing to get one stops the add before any
    // import.
    sheet.services->temporaryFails = true;
    sheet.model->pick(fileHit(file), sectionOf("files"));
    ASSERT_TRUE(waitUntil([&] { return sheet.model->error().has_value(); }));
    EXPECT_EQ(sheet.model->error(), QStringLiteral("No room for a working folder"));
    EXPECT_TRUE(sheet.services->imports.empty());

    // Without this the wait below would succeed at once on the first error.
    sheet.model->clearError();
    sheet.services->temporaryFails = false;
    sheet.services->importFailure = makeError("SongLibrary", "The disk is full.");
    sheet.model->pick(fileHit(file), sectionOf("files"));
    ASSERT_TRUE(waitUntil([&] { return sheet.model->error().has_value(); }));
    EXPECT_EQ(sheet.model->error(), QStringLiteral("The disk is full."));
    EXPECT_TRUE(sheet.workRootEmpty());
    EXPECT_TRUE(std::filesystem::exists(file));
}

// Replacing keeps the song's identity: the picked id is the old one, the library stays at one song
// and nothing goes through the import queue.
TEST(FindSongAdd, ReplacingTheRecordingOfASong) {
    AddingSheet sheet;
    Song song;
    song.id = Uuid::random();
    song.title = "Old";
    sheet.services->library = {song};
    const auto file = sheet.folder / "better.flac";
    std::ofstream(file) << "audio";
    sheet.make(song);
    // The hit comes from the music section but its origin is a file, and the event below reports
    // the source as file.
    sheet.model->pick(fileHit(file), sectionOf("music"));
    ASSERT_TRUE(waitUntil([&] { return !sheet.picked.empty(); }));
    EXPECT_EQ(sheet.picked, std::vector<Uuid>{song.id});
    EXPECT_TRUE(sheet.services->imports.empty());
    ASSERT_EQ(sheet.services->replaced.size(), 1u);
    EXPECT_EQ(sheet.services->replaced[0].first, file);
    EXPECT_EQ(sheet.services->prepared, std::vector<Uuid>{song.id});
    // A replacement bypasses the import queue, which would have reported a new song, so the add
    // has to send this event itself.
    ASSERT_EQ(sheet.services->events.size(), 1u);
    EXPECT_EQ(sheet.services->events[0].first, "song_added");
    EXPECT_EQ(sheet.services->events[0].second,
              (AnalyticsProperties{{"source", std::string("file")},
                                   {"replaced_video", true},
                                   {"environment", std::string("production")}}));
    EXPECT_EQ(sheet.services->library.size(), 1u);
    EXPECT_EQ(sheet.dismissed, 1);
}

TEST(FindSongAdd, TypedVideo) {
    AddingSheet sheet;
    sheet.make();
    sheet.model->setQuery(QStringLiteral("https://youtu.be/dQw4w9WgXcQ"));
    // The clock has not moved since the text was set: a video link can be submitted without
    // waiting out the typing pause.
    sheet.model->submit();
    ASSERT_TRUE(waitUntil([&] { return !sheet.picked.empty(); }));
    EXPECT_EQ(sheet.services->library.back().youtubeID, "dQw4w9WgXcQ");
    EXPECT_EQ(sheet.services->events.back().first, "song_added");
    EXPECT_EQ(std::get<std::string>(sheet.services->events.back().second.at("source")), "youtube_video");

    const std::string unavailable =
        "That video isn't available, or its owner doesn't allow it to play in other apps.";
    sheet.services->videoAnswer = makeError("video", unavailable);
    // The field still holds the link, so the same video is tried again, this time with the failing
    // answer.
    sheet.model->addTypedVideo();
    ASSERT_TRUE(waitUntil([&] { return sheet.model->error().has_value(); }));
    EXPECT_EQ(sheet.model->error(), QString::fromStdString(unavailable));
    EXPECT_EQ(sheet.services->events.back().first, "song_add_failed");
    // The failure event carries the source and environment but not the error text.
    EXPECT_EQ(sheet.services->events.back().second,
              (AnalyticsProperties{{"source", std::string("youtube_video")},
                                   {"environment", std::string("production")}}));
    EXPECT_EQ(sheet.picked.size(), 1u);
}

TEST(FindSongAdd, ClosingTheSheetDoesNotStopAnAdd) {
    AddingSheet sheet;
    sheet.make();
    sheet.model->pick(sheet.serverHit(), sectionOf(sheet.serverSection()));
    ASSERT_TRUE(waitUntil([&] { return sheet.services->pendingDownload != nullptr; }));
    sheet.model->cancel();
    EXPECT_EQ(sheet.dismissed, 1);
    sheet.model.reset();  // the sheet is gone
    // A progress report may still arrive once the model is gone, and it must neither touch the
    // model nor stop the add.
    sheet.services->downloadProgress(0.5);
    sheet.finishDownload();
    // The callback outlives the model that was given it. It writes to this fixture, which still
    // exists.
    ASSERT_TRUE(waitUntil([&] { return !sheet.picked.empty(); }));
    EXPECT_EQ(sheet.services->imports.size(), 1u);
    EXPECT_TRUE(sheet.workRootEmpty());

    // A failure after closing is not shown anywhere and still cleans up.
    sheet.make();
    sheet.model->pick(sheet.serverHit(), sectionOf(sheet.serverSection()));
    ASSERT_TRUE(waitUntil([&] { return sheet.services->downloadFolders.size() == 2; }));
    sheet.model.reset();
    sheet.services->pendingDownload->addResult(SourceResult<std::filesystem::path>(makeError("download", "gone")));
    sheet.services->pendingDownload->finish();
    // With no model there is no error to wait for, so the emptied work root is what shows that the
    // add has ended.
    ASSERT_TRUE(waitUntil([&] { return sheet.workRootEmpty(); }));
    EXPECT_EQ(sheet.picked.size(), 1u);
}

TEST(FindSongAdd, ImportItClosesThenAsksForThePicker) {
    AddingSheet sheet;
    sheet.make();
    sheet.model->importAudioFile();
    EXPECT_EQ(sheet.dismissed, 1);
    // The delayed request must not depend on the model, which is gone before the delay is over.
    sheet.model.reset();
    // 399 ms and then 1 ms pin the delay to exactly 400 ms after closing.
    sheet.scheduler.advance(399ms);
    EXPECT_EQ(sheet.services->pickerRequests, 0);
    sheet.scheduler.advance(1ms);
    EXPECT_EQ(sheet.services->pickerRequests, 1);
}
