// The detail pane of a selected song: its song file sent to the outbox or saved, a writer that fails
// or outlives its pane, and a Guitar Pro file dropped as the song's new tab.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QSignalSpy>

#include "app/library/SongDetail.h"
#include "app/shell/SongLibrary.h"
#include "shared/AppPaths.h"
#include "tests/app/library/LibraryScene.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace fs = std::filesystem;

namespace {

// The pane of `song`, as the window opens it.
SongDetail& paneOf(LibraryViewModel& model, const Song& song) {
    // Selecting is what creates the pane, and the model owns it. The reference holds until another
    // song is selected, which destroys the pane; a test that goes that far keeps a QPointer
    // instead.
    model.select(idText(song));
    EXPECT_NE(model.detail(), nullptr);
    return *model.detail();
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    // Keeps bare names without the folder. Directory order is unspecified, so a result with more
    // than one name would need sorting before it is compared.
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
    return files;
}

}  // namespace

// The name is the artist, " - ", the title and the extension, with each slash turned into a dash.
// "../../etc/passwd" becomes "..-..-etc-passwd.harmolade": the dots stay, but with no slash left
// the name can't lead out of its folder. An empty artist still brings the separator, a missing one
// does not, and spaces are not trimmed.
TEST(SongDetail, SongFileNamesKeepEverySlashInOneName) {
    const struct {
        std::optional<std::string> artist;
        std::string title;
        std::string name;
    } cases[] = {
        {"Red/Green", "Blue", "Red-Green - Blue.harmolade"},
        {std::nullopt, "Blue", "Blue.harmolade"},
        {"AC/DC", "Back/In/Black", "AC-DC - Back-In-Black.harmolade"},
        {"", "  Spaces kept ", " -   Spaces kept .harmolade"},
        {std::nullopt, "../../etc/passwd", "..-..-etc-passwd.harmolade"},
    };
    for (const auto& c : cases) {
        Song song;
        song.artist = c.artist;
        song.title = c.title;
        EXPECT_EQ(SongDetail::songFileName(song), c.name) << c.title;
    }
}

TEST(SongDetail, SendingWritesIntoThePrivateOutboxAndRevealsTheFile) {
    LibraryScene scene;
    const Song song = scene.addSong("Blue", "Red/Green");
    scene.writeStems(song, {"vocals", "guitar", "bass", "drums", "piano", "other"});
    auto model = scene.makeModel();
    SongDetail& pane = paneOf(*model, song);
    EXPECT_TRUE(pane.canExport());
    EXPECT_EQ(pane.progressTip(), QStringLiteral("Preparing for phone…"));
    EXPECT_EQ(pane.sendText(), QStringLiteral("Send to phone"));

    pane.sendToPhone();
    // The call returns while the file is still being written, so the pane must already say it is
    // sending and stand at zero.
    EXPECT_TRUE(pane.sending());
    EXPECT_EQ(pane.sendProgress(), 0);
    ASSERT_TRUE(waitUntil([&] { return !pane.sending(); }));
    EXPECT_TRUE(pane.errorMessage().isEmpty()) << pane.errorMessage().toStdString();

    const auto temporary = paths::privateTemporaryFolder();
    // Checked before the folder is dereferenced below, as the result holds no path when it failed.
    ASSERT_TRUE(temporary.ok());
    const fs::path outbox = *temporary / "Outbox";
    const fs::path file = outbox / "Red-Green - Blue.harmolade";
    ASSERT_TRUE(fs::is_regular_file(file));
    // One path exactly: the finished file itself is shown, not the outbox around it, and it is
    // shown once.
    EXPECT_EQ(scene.revealer.revealed, std::vector<fs::path>{file});
    // Inside the user's own cache, never the shared temporary folder.
    EXPECT_EQ((fs::status(*temporary).permissions() & fs::perms::all), fs::perms::owner_all);
    // rfind with position 0 can match just at the very start, so this asks whether the path begins
    // with /tmp/Outbox; a result other than 0 means it does not.
    EXPECT_NE(outbox.string().rfind("/tmp/Outbox", 0), 0u);

    // A second send replaces the file (here cut short to tell it from the new one).
    const auto firstSize = fs::file_size(file);
    // The first file has to be clearly larger than the three bytes it is cut to, or the size
    // comparison after the second send would prove nothing.
    ASSERT_GT(firstSize, 1000u);
    fs::resize_file(file, 3);
    pane.sendToPhone();
    // Waits for the second reveal as well as for the end of sending, so the size below is read
    // from a finished file.
    ASSERT_TRUE(waitUntil([&] { return !pane.sending() && scene.revealer.revealed.size() == 2; }));
    // The two files need not match to the byte, hence the 100 bytes of slack; the three-byte
    // remainder is still far below the limit.
    EXPECT_GT(fs::file_size(file), firstSize - 100);
    // The same name is used again, with no numbered copy and no half-written file left beside it.
    EXPECT_EQ(filesIn(outbox), std::vector<fs::path>{"Red-Green - Blue.harmolade"});
    // Lets progress reports that are still queued arrive first. The progress must stay at 1.0
    // after them and not fall back.
    spinEvents(std::chrono::milliseconds(20));
    EXPECT_EQ(pane.sendProgress(), 1.0);
}

TEST(SongDetail, SavingWritesWhereTheDialogSaidAndShowsIt) {
    LibraryScene scene;
    const Song song = scene.addSong("Saved", std::nullopt);
    scene.writeStems(song, {"vocals", "other"});
    auto model = scene.makeModel();
    SongDetail& pane = paneOf(*model, song);
    EXPECT_TRUE(pane.suggestedSaveFile().toLocalFile().endsWith(QStringLiteral("/Saved.harmolade")));
    EXPECT_FALSE(pane.songFileNameFilters().isEmpty());

    // Differs from the suggested name, so the test can tell that the chosen path is used.
    const fs::path destination = scene.folder / "Saved Here.harmolade";
    pane.saveSongFile(LibraryScene::url(destination));
    EXPECT_TRUE(pane.sending());
    ASSERT_TRUE(waitUntil([&] { return !pane.sending(); }));
    EXPECT_TRUE(fs::is_regular_file(destination));
    EXPECT_EQ(scene.revealer.revealed, std::vector<fs::path>{destination});

    pane.showInFileManager();
    // The song's folder is added after the saved file, and without waiting: showing a folder
    // involves no write.
    EXPECT_EQ(scene.revealer.revealed.back(), scene.library->folder(song.id));
}

// What a save dialog hands back, as a file on this computer: the song file's extension added to a
// name typed without it, a bare path (Qt Quick's own dialog gives one for a typed name) taken as local.
TEST(SongDetail, ASaveDialogsChoiceBecomesASongFileOnThisComputer) {
    // The extension is matched without regard to case, and any other ending counts as part of the
    // name, so "Red - Blue.live" gains the extension. A name that is nothing but ".harmolade" has
    // no extension by the path rules, because its leading dot begins the name, and it gets one
    // too. A web address, a relative path, a folder and an empty URL give no destination.
    const struct {
        QUrl chosen;
        std::optional<fs::path> file;
    } cases[] = {
        {QUrl::fromLocalFile(QStringLiteral("/home/u/Blue.harmolade")), fs::path("/home/u/Blue.harmolade")},
        {QUrl::fromLocalFile(QStringLiteral("/home/u/Blue")), fs::path("/home/u/Blue.harmolade")},
        {QUrl::fromLocalFile(QStringLiteral("/home/u/Blue.HARMOLADE")), fs::path("/home/u/Blue.HARMOLADE")},
        {QUrl::fromLocalFile(QStringLiteral("/home/u/Red - Blue.live")), fs::path("/home/u/Red - Blue.live.harmolade")},
        {QUrl::fromLocalFile(QStringLiteral("/home/u/.harmolade")), fs::path("/home/u/.harmolade.harmolade")},
        {QUrl(QStringLiteral("/home/u/My Copy")), fs::path("/home/u/My Copy.harmolade")},
        {QUrl(QStringLiteral("https://example.org/Blue.harmolade")), std::nullopt},
        {QUrl(QStringLiteral("relative/Blue")), std::nullopt},
        {QUrl::fromLocalFile(QStringLiteral("/home/u/")), std::nullopt},
        {QUrl(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toString().toStdString());
        EXPECT_EQ(SongDetail::songFileDestination(c.chosen), c.file);
    }

    // Saved through the pane: the file has its extension, and nothing stands under the typed name.
    LibraryScene scene;
    const Song song = scene.addSong("Typed", std::nullopt);
    scene.writeStems(song, {"vocals", "other"});
    auto model = scene.makeModel();
    SongDetail& pane = paneOf(*model, song);
    pane.saveSongFile(LibraryScene::url(scene.folder / "My Copy"));
    ASSERT_TRUE(waitUntil([&] { return !pane.sending(); }));
    EXPECT_FALSE(pane.hasError()) << pane.errorMessage().toStdString();
    EXPECT_TRUE(fs::is_regular_file(scene.folder / "My Copy.harmolade"));
    // Had the file been written under the typed name first and renamed or copied afterwards, a
    // leftover could stand here.
    EXPECT_FALSE(fs::exists(scene.folder / "My Copy"));
    EXPECT_EQ(scene.revealer.revealed, std::vector<fs::path>{scene.folder / "My Copy.harmolade"});
}

TEST(SongDetail, WithoutStemsNothingCanBeSentButTheFolderCanBeShown) {
    LibraryScene scene;
    // The change is made as the song is added, so the pane meets a song without ready stems from
    // the start.
    const Song song = scene.addSong("Raw", "A", 0, [](Song& s) { s.stemsReady = false; });
    auto model = scene.makeModel();
    SongDetail& pane = paneOf(*model, song);
    EXPECT_FALSE(pane.canExport());
    pane.showInFileManager();
    EXPECT_EQ(scene.revealer.revealed, std::vector<fs::path>{scene.library->folder(song.id)});

    // Stems become ready: the library's newer song reaches the same pane.
    QPointer<SongDetail> same(&pane);
    Song ready = *scene.library->song(song.id);
    ready.stemsReady = true;
    ASSERT_TRUE(scene.library->save(ready).ok());
    // The QPointer turns null if the pane is destroyed. Together with the comparison below it
    // shows that the song was updated in place, not that a new pane was opened.
    ASSERT_TRUE(same);
    EXPECT_EQ(model->detail(), same.data());
    EXPECT_TRUE(same->canExport());
}

TEST(SongDetail, AWriterFailureIsShownAndNothingIsRevealed) {
    LibraryScene scene;
    // Set before the model is made. It reports some progress and then fails, so the failure
    // arrives in the middle of a write; the error's own text must reach the pane word for word,
    // under a general title.
    scene.writer = [](const Song&, const fs::path&, const fs::path&, const std::function<void(double)>& progress) {
        progress(0.3);
        return Result<void>(makeError("songfile", "The stems couldn't be compressed."));
    };
    const Song song = scene.addSong("Broken", "A");
    auto model = scene.makeModel();
    SongDetail& pane = paneOf(*model, song);

    pane.sendToPhone();
    ASSERT_TRUE(waitUntil([&] { return !pane.sending(); }));
    EXPECT_EQ(pane.errorMessage(), QStringLiteral("The stems couldn't be compressed."));
    EXPECT_EQ(pane.errorTitle(), QStringLiteral("Something went wrong"));
    // A reveal here would point the user to a file that was never finished.
    EXPECT_TRUE(scene.revealer.revealed.empty());
    pane.clearError();
    EXPECT_FALSE(pane.hasError());
}

// The writer is held at a gate while its pane is closed, then let go. The result must still be
// revealed although the object that started the write no longer exists.
TEST(SongDetail, AWriteOutlivesItsPaneAndStillRevealsTheFile) {
    LibraryScene scene;
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    // Set on the writer's thread and polled on the test's thread, so it has to be atomic.
    std::atomic<bool> writing = false;
    // The writer holds references to the mutex, the condition and both flags. The test must not
    // return while it is waiting at the gate, or it would use locals that are gone.
    scene.writer = [&](const Song&, const fs::path&, const fs::path& destination,
                       const std::function<void(double)>& progress) {
        // Raised before the wait, so that the test closes the pane during a write and not before
        // one has begun.
        writing = true;
        std::unique_lock lock(mutex);
        // The predicate covers a release that comes before the wait starts, as well as wake-ups
        // without a reason.
        released.wait(lock, [&] { return go; });
        // By now the pane is destroyed, so this report must not reach it.
        progress(0.5);
        writeFile(destination, "song file");
        progress(1.0);
        return Result<void>();
    };
    const Song song = scene.addSong("Slow", "A");
    const Song other = scene.addSong("Other", "B");
    auto model = scene.makeModel();
    QPointer<SongDetail> pane(&paneOf(*model, song));
    pane->sendToPhone();
    ASSERT_TRUE(waitUntil([&] { return writing.load(); }));

    model->select(idText(other));  // the pane closes while the file is written
    ASSERT_TRUE(waitUntil([&] { return pane.isNull(); }));
    {
        // Changing the flag under the mutex keeps the writer from checking it, finding it false,
        // and then falling asleep just after the notification has gone out.
        std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitUntil([&] { return scene.revealer.revealed.size() == 1; }));
    EXPECT_EQ(scene.revealer.revealed.front().filename(), "A - Slow.harmolade");
    // The write belongs to the closed pane; the pane of the other song must not look busy because
    // of it.
    EXPECT_FALSE(model->detail()->sending());
}

TEST(SongDetail, ADroppedGuitarProFileBecomesTheTab) {
    LibraryScene scene;
    const Song song = scene.addSong("Tabbed", "A");
    auto model = scene.makeModel();
    SongDetail& pane = paneOf(*model, song);
    // Connected before the first drop, so that its final count also covers the drops that must not
    // attach anything.
    QSignalSpy attachedTabs(scene.library.get(), &SongLibrary::tabAttached);
    const auto attachments = [&] {
        const auto events = scene.events();
        return std::count(events.begin(), events.end(), "tab_attached");
    };

    // Named like a tab, but text inside.
    const fs::path fake = scene.outsideFile("x.GP5", "just some text");
    // True means the pane took the drop, not that the tab was good. The capital extension passes
    // the check of the name, and the content is refused later, through the error message.
    EXPECT_TRUE(pane.dropFiles({LibraryScene::url(fake)}));
    ASSERT_TRUE(waitUntil([&] { return pane.hasError(); }));
    EXPECT_EQ(pane.errorMessage(), QStringLiteral("That isn't a Guitar Pro file."));
    EXPECT_FALSE(scene.library->song(song.id)->tabFileName.has_value());
    EXPECT_EQ(attachments(), 0);
    // Cleared so that the next check for an error can't be answered by this one.
    pane.clearError();

    // Only the first item counts; other names and empty drops do nothing.
    const fs::path fixture = fixturesDir() / "guitar-pro" / "practice-song.gp";
    EXPECT_FALSE(pane.dropFiles({}));
    // A usable tab in second place must not rescue a drop whose first item is a text file.
    EXPECT_TRUE(pane.dropFiles({LibraryScene::url(scene.outsideFile("notes.txt")), LibraryScene::url(fixture)}));
    EXPECT_TRUE(pane.dropFiles({QUrl(QStringLiteral("https://example.com/tab.gp"))}));
    // Gives a wrongly started import time to show itself before the checks that nothing happened.
    spinEvents(std::chrono::milliseconds(20));
    EXPECT_EQ(attachments(), 0);
    EXPECT_FALSE(pane.hasError());

    // The library says the song has a new tab, which its open screen takes in place.
    EXPECT_TRUE(pane.dropFiles({LibraryScene::url(fixture)}));
    ASSERT_TRUE(waitUntil([&] { return attachments() == 1; }));
    const auto attached = scene.library->song(song.id);
    ASSERT_TRUE(attached->tabFileName.has_value());
    // The stored name is "tab" with the dropped file's extension; the name practice-song is not
    // kept.
    EXPECT_EQ(*attached->tabFileName, "tab.gp");
    auto properties = scene.analytics.lastProperties("tab_attached");
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(std::get<std::string>(properties->at("source")), "file");
    EXPECT_FALSE(std::get<bool>(properties->at("replaced")));

    EXPECT_TRUE(pane.dropFiles({LibraryScene::url(fixture)}));
    ASSERT_TRUE(waitUntil([&] { return attachments() == 2; }));
    properties = scene.analytics.lastProperties("tab_attached");
    // The same file dropped again still counts as a replacement, since the song already had a tab.
    EXPECT_TRUE(std::get<bool>(properties->at("replaced")));
    // Two signals for two attachments: the refused and ignored drops sent none. The second one
    // must name this song, and the pane stays the same object through both.
    ASSERT_EQ(attachedTabs.count(), 2);
    EXPECT_EQ(attachedTabs.at(1).at(0).toString(), pane.songId());
    EXPECT_EQ(model->detail(), &pane);

    // A cut tab dropped on the song: refused with the page's words before it touches the song, whose
    // tab and record stay as they were.
    const std::string tab = readFile(fixture);
    scene.library->tabChecked(song.id, scene.library->tabChange(song.id), true);
    // Taken after tabChecked, so whatever that call records is part of the state the refused drop
    // has to leave alone.
    const Song before = *scene.library->song(song.id);
    // With no earlier original on record, a tab.before-fixes.gp found at the end could only come
    // from the cut drop.
    ASSERT_FALSE(before.originalTabFileName);
    // The front half keeps the opening bytes of a real tab, so the refusal is a different one from
    // the text file's: the tab couldn't be read, not that it isn't a Guitar Pro file.
    EXPECT_TRUE(pane.dropFiles({LibraryScene::url(scene.outsideFile("cut.gp", tab.substr(0, tab.size() / 2)))}));
    ASSERT_TRUE(waitUntil([&] { return pane.hasError(); }));
    EXPECT_EQ(pane.errorMessage(), QStringLiteral("This tab couldn't be read."));
    EXPECT_EQ(attachments(), 2);
    EXPECT_EQ(attachedTabs.count(), 2);
    EXPECT_EQ(*scene.library->song(song.id), before);
    const fs::path folder = scene.library->folder(song.id);
    EXPECT_EQ(readFile(folder / "tab.gp"), tab);
    EXPECT_FALSE(fs::exists(folder / "tab.before-fixes.gp"));
}
