// Guitar Pro files arriving from outside: the expectation that suggests their song, the private
// copy, and attaching or dropping the waiting tab.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include "tests/app/preparation/IntakeTestSupport.h"
#include "tests/app/shell/HeldLongWork.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Follows a Guitar Pro file from its arrival to its place in a song's folder, or to its removal.
// The tests pass files to importer().receiveTab, wait for the returned future, then compare
// arrivingTab(), failure(), songToOpen() and the files on disk with what should have happened. An
// expectation lives in the settings under pendingTabSong and pendingTabStarted, and its age is
// measured against a given time. SetUp empties the folder of copies and stores one song without a
// tab, so each test counts copies from zero.
class ArrivingTabTest : public ::testing::Test, public IntakeFixture {
protected:
    // Returns the song as the library holds it after a reload, so that later comparisons with
    // library().song() start from an equal value. A song that names a tab file gets one containing
    // "old tab", which lets a test recognise the replaced file by its content.
    Song storeWithFolder(Song song) {
        storeSong(song);
        if (song.tabFileName) writeFile(folderOf(song) / *song.tabFileName, "old tab");
        library().load();
        return *library().song(song.id);
    }

    // A missing folder counts as no copies. The check has to come first, because
    // directory_iterator throws on a path that doesn't exist.
    std::vector<fs::path> copies() const {
        std::vector<fs::path> found;
        if (fs::exists(arrivingTabs()))
            for (const auto& entry : fs::directory_iterator(arrivingTabs())) found.push_back(entry.path());
        return found;
    }

    void SetUp() override {
        fs::remove_all(arrivingTabs());
        expected = storeWithFolder(makeSong("Expected", "Band"));
    }

    Song expected;
};

TEST_F(ArrivingTabTest, AnExpectationSuggestsItsSongForHalfAnHour) {
    // Read once, so that the times in the table and the checks after the loop are measured from
    // the same instant.
    const Date now = clock.now();
    const QString expectedID = QString::fromStdString(expected.id.toString());
    struct Case {
        const char* name;
        QVariant song;
        QVariant started;
        bool suggested;
    };
    // Counts back from now in whole milliseconds, the precision QDateTime keeps. A negative
    // argument gives a time ahead: at(-600) is ten minutes in the future.
    const auto at = [&](double secondsAgo) {
        return QVariant(QDateTime::fromMSecsSinceEpoch(std::llround((now.unixTime() - secondsAgo) * 1000), QTimeZone::utc()));
    };
    // The half hour excludes its own end: an age of 1,799 seconds suggests the song, 1,800
    // doesn't. A start in the future still counts. The date must be stored as a date, so neither a
    // number nor ISO text will do, and the ID must belong to a song in the library.
    const std::vector<Case> cases = {
        {"1,799 seconds ago", expectedID, at(1799), true},
        {"1,800 seconds ago", expectedID, at(1800), false},
        {"in the future", expectedID, at(-600), true},
        {"in lower case", expectedID.toLower(), at(10), true},
        {"not a UUID", QStringLiteral("not-a-uuid"), at(10), false},
        {"a number instead of a date", expectedID, QVariant(now.unixTime() - 10), false},
        {"text instead of a date", expectedID, QVariant(QStringLiteral("2024-01-01T00:00:00Z")), false},
        {"no date", expectedID, QVariant(), false},
        {"a removed song", QString::fromStdString(Uuid::random().toString()), at(10), false},
    };
    const fs::path tab = file("tab.gp5", guitarProBytes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the "no date" case would find the start time stored by the case before it.
        settings.store().clear();
        settings.store().setValue(QString::fromLatin1(pendingTabSong.name), c.song);
        // An invalid QVariant means that the key is left out altogether, not stored with an empty
        // value.
        if (c.started.isValid()) settings.store().setValue(QString::fromLatin1(pendingTabStarted.name), c.started);
        awaitDone(importer().receiveTab(tab));
        ASSERT_TRUE(importer().arrivingTab()) << "the tab arrives either way";
        EXPECT_EQ(importer().arrivingTab()->suggested.has_value(), c.suggested);
        if (c.suggested) {
            EXPECT_EQ(importer().arrivingTab()->suggested->id, expected.id);
        }
    }

    // Written by expect() and read back from the file by another store.
    ArrivingTab::expect(settings, expected.id, now);
    // Pushes the values out to the file, since the second store below reads them from there and
    // not from this object.
    settings.sync();
    const Settings reread(QString::fromStdString((settingsFolder.path() / "settings.conf").string()));
    EXPECT_EQ(reread.stored(pendingTabSong), expectedID);
    // The limit holds for the stored form too: one millisecond short of 1,800 seconds still gives
    // the ID, and the full 1,800 gives none.
    EXPECT_EQ(ArrivingTab::expectedSongID(reread, Date{now.sinceReferenceDate + 1799.999}), expected.id);
    EXPECT_FALSE(ArrivingTab::expectedSongID(reread, Date{now.sinceReferenceDate + 1800}));
}

TEST_F(ArrivingTabTest, ATabIsCopiedPrivatelyAndTheNewestWaits) {
    const fs::path first = file("Song.GP5", guitarProBytes("first"));
    const fs::path second = file("other.gpx", "BCFZ and the rest");
    awaitDone(importer().receiveTab(first));
    ASSERT_TRUE(importer().arrivingTab());
    const ArrivingTab firstTab = *importer().arrivingTab();
    EXPECT_EQ(firstTab.file.parent_path(), arrivingTabs());
    // Of the original name only the extension survives, in lower case: "Song.GP5" becomes a fresh
    // UUID followed by ".gp5". Two downloads with the same name therefore don't overwrite each
    // other.
    EXPECT_EQ(firstTab.file.extension(), ".gp5");
    EXPECT_TRUE(Uuid::parse(firstTab.file.stem().string()));
    EXPECT_EQ(readFile(firstTab.file), guitarProBytes("first"));
    EXPECT_EQ(readFile(first), guitarProBytes("first")) << "the incoming file stays as it was";
    // No expectation was stored in this test, so there is no song to suggest.
    EXPECT_FALSE(firstTab.suggested);

    awaitDone(importer().receiveTab(second));
    ASSERT_TRUE(importer().arrivingTab());
    EXPECT_NE(importer().arrivingTab()->id, firstTab.id);
    EXPECT_EQ(importer().arrivingTab()->file.extension(), ".gpx");
    EXPECT_TRUE(fs::exists(firstTab.file)) << "a replaced tab's copy stays";
    EXPECT_EQ(copies().size(), 2u);

    // Not a tab, whatever its name says: the waiting tab is kept.
    const ArrivingTab waiting = *importer().arrivingTab();
    // The content decides, not the extension: plain text, a single byte and an empty file are all
    // refused under a .gp5 name.
    for (const std::string& bytes : {std::string("plain text"), std::string("\x18"), std::string()}) {
        awaitDone(importer().receiveTab(file("fake.gp5", bytes)));
        EXPECT_EQ(importer().failure(), "“fake.gp5”: That isn't a Guitar Pro file. Pick a version marked Guitar Pro.");
        EXPECT_EQ(importer().arrivingTab(), waiting);
        // Cleared on every round, otherwise the next check could pass on the message left by this
        // one.
        importer().clearFailure();
    }
    // A file that can't be read because it doesn't exist is reported with the same words as one
    // that isn't a tab.
    awaitDone(importer().receiveTab(arrivingTabs() / "no such file.gp5"));
    EXPECT_EQ(importer().failure(), "“no such file.gp5”: " + std::string(SongImporter::kNotATab));
    importer().clearFailure();

    // A Guitar Pro zip cut short waits for no song: no song would take it.
    const std::string whole = readFile(fixturesDir() / "guitar-pro" / "practice-song.gp");
    // Half of a real file gets a different message from the one for foreign content, and it too
    // leaves the waiting tab alone.
    awaitDone(importer().receiveTab(file("cut.gp", whole.substr(0, whole.size() / 2))));
    EXPECT_EQ(importer().failure(), "“cut.gp”: This tab couldn't be read.");
    EXPECT_EQ(importer().arrivingTab(), waiting);
    // Still the two copies from the start: the five refused files left nothing behind in the
    // folder.
    EXPECT_EQ(copies().size(), 2u);
}

// True once a call queued on the main thread now has been answered.
bool mainThreadAnswers() {
    bool answered = false;
    // Queued on purpose, although the caller is already on the main thread: the lambda then runs
    // only when the event loop turns, which is what is being tested. A direct call would succeed
    // even if the loop were stuck.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&answered] { answered = true; }, Qt::QueuedConnection);
    return waitUntil([&answered] { return answered; });
}

// An arriving tab is checked and copied on a long-work thread, and so is the tab attached: until one is
// free the main thread answers and nothing has changed; then the tabs arrive in the order they came.
TEST_F(ArrivingTabTest, TabsAreCheckedAndCopiedOffTheMainThreadInTheOrderTheyCame) {
    const fs::path first = file("first.gp5", guitarProBytes("first"));
    const fs::path notATab = file("fake.gp5", "plain text");
    const fs::path last = file("last.gpx", "BCFZ and the rest");
    // Keeps the long-work threads occupied until it is destroyed. It sits in a unique_ptr so that
    // the test can let go in the middle, with reset().
    auto held = std::make_unique<HeldLongWork>();
    QFuture<void> received;
    // Only the last future is kept. Tabs are handled in the order they came, so once it finishes
    // the two before it are done as well.
    for (const fs::path& tab : {first, notATab, last}) received = importer().receiveTab(tab);
    ASSERT_TRUE(mainThreadAnswers());
    EXPECT_FALSE(received.isFinished());
    EXPECT_FALSE(importer().arrivingTab());
    EXPECT_FALSE(importer().failure());
    EXPECT_TRUE(copies().empty());
    held.reset();
    awaitDone(received);
    ASSERT_TRUE(importer().arrivingTab());
    EXPECT_EQ(readFile(importer().arrivingTab()->file), "BCFZ and the rest") << "the newest waits";
    // The failure of the middle file is still there after the later tab arrived, so a success
    // doesn't wipe an earlier message.
    EXPECT_EQ(importer().failure(), "“fake.gp5”: " + std::string(SongImporter::kNotATab));
    EXPECT_EQ(copies().size(), 2u);

    held = std::make_unique<HeldLongWork>();
    const QFuture<void> accepted = importer().acceptArrivingTab(expected, "file");
    ASSERT_TRUE(mainThreadAnswers());
    EXPECT_FALSE(accepted.isFinished());
    // While the thread is held, neither the library entry nor the song's folder may show a trace
    // of the new tab.
    EXPECT_EQ(library().song(expected.id), expected);
    EXPECT_FALSE(fs::exists(folderOf(expected) / "tab.gpx"));
    held.reset();
    awaitDone(accepted);
    EXPECT_EQ(library().song(expected.id)->tabFileName, "tab.gpx");
    EXPECT_EQ(readFile(folderOf(expected) / "tab.gpx"), "BCFZ and the rest");
    ASSERT_TRUE(importer().songToOpen());
    EXPECT_EQ(importer().songToOpen()->id, expected.id);
}

TEST_F(ArrivingTabTest, AcceptingAttachesTheTabAndEndsTheExpectation) {
    // Bar count and played bars are filled in so that the test can see them reset. The old tab is
    // a .gp and the new one a .gp5, so the old file wouldn't disappear simply by being
    // overwritten.
    Song withTab = makeSong("With a tab", "Band");
    withTab.tabFileName = "tab.gp";
    withTab.barCount = 12;
    withTab.playedBars = std::set<std::int64_t>{1};
    withTab = storeWithFolder(withTab);

    // The first round attaches to a song without a tab, the second replaces one. The checks that
    // differ depend on song.tabFileName, which holds the state before attaching.
    for (const Song& song : {expected, withTab}) {
        SCOPED_TRACE(song.title);
        ArrivingTab::expect(settings, song.id, clock.now());
        awaitDone(importer().receiveTab(file("Download.GP5", guitarProBytes(song.title))));
        ASSERT_TRUE(importer().arrivingTab());
        const ArrivingTab tab = *importer().arrivingTab();
        ASSERT_TRUE(tab.suggested);

        awaitDone(importer().acceptArrivingTab(*tab.suggested, "safari_download"));
        EXPECT_FALSE(importer().arrivingTab());
        EXPECT_FALSE(fs::exists(tab.file));
        EXPECT_FALSE(settings.contains(pendingTabSong));
        EXPECT_FALSE(settings.contains(pendingTabStarted));
        const Song attached = *library().song(song.id);
        EXPECT_EQ(attached.tabFileName, "tab.gp5");
        EXPECT_EQ(readFile(folderOf(song) / "tab.gp5"), guitarProBytes(song.title));
        EXPECT_FALSE(fs::exists(folderOf(song) / "tab.gp"));
        // The tab it replaced stays for "Undo all fixes" until the page has read the new one.
        if (song.tabFileName) {
            EXPECT_EQ(attached.originalTabFileName, "tab.before-fixes.gp");
            EXPECT_EQ(readFile(folderOf(song) / "tab.before-fixes.gp"), "old tab");
        } else {
            EXPECT_FALSE(attached.originalTabFileName);
        }
        // Both values described the replaced tab and would be wrong for the new one.
        EXPECT_FALSE(attached.barCount || attached.playedBars);
        ASSERT_TRUE(importer().songToOpen());
        // The song to open is the library's updated entry, with the new tab name, and not the
        // older value passed to acceptArrivingTab.
        EXPECT_EQ(*importer().songToOpen(), attached);
        // Only a new tab: a window that shows the song already keeps its screen, which takes the tab.
        EXPECT_FALSE(importer().songToOpenAfreshWhenShown());
        const auto properties = recorded.lastProperties("tab_attached");
        ASSERT_TRUE(properties);
        EXPECT_EQ(std::get<std::string>(properties->at("source")), "safari_download");
        EXPECT_EQ(std::get<bool>(properties->at("replaced")), song.tabFileName.has_value());
        EXPECT_FALSE(importer().failure());
    }

    // Nothing waits: nothing happens.
    recorded.sink->clear();
    // The loop left a song here, which would make the last check fail.
    importer().setSongToOpen(std::nullopt);
    ArrivingTab::expect(settings, expected.id, clock.now());
    awaitDone(importer().acceptArrivingTab(expected, "file"));
    EXPECT_TRUE(recorded.events().empty());
    EXPECT_TRUE(settings.contains(pendingTabSong));
    EXPECT_FALSE(importer().songToOpen());
}

TEST_F(ArrivingTabTest, AFailedAttachmentDropsTheTabAndKeepsTheExpectation) {
    ArrivingTab::expect(settings, expected.id, clock.now());
    awaitDone(importer().receiveTab(file("tab.gp", guitarProBytes())));
    ASSERT_TRUE(importer().arrivingTab());
    const ArrivingTab tab = *importer().arrivingTab();
    // The library still knows the song, but there is no folder left to put the tab in, so the
    // attachment has to fail.
    fs::remove_all(folderOf(expected));

    awaitDone(importer().acceptArrivingTab(expected, "file"));
    ASSERT_TRUE(importer().failure());
    // rfind with position 0 tests for a prefix. The reason after it varies, so only its presence
    // is checked, by the greater length.
    EXPECT_EQ(importer().failure()->rfind("Couldn't add the tab: ", 0), 0u) << *importer().failure();
    EXPECT_GT(importer().failure()->size(), std::string("Couldn't add the tab: ").size());
    EXPECT_FALSE(importer().arrivingTab());
    EXPECT_FALSE(fs::exists(tab.file));
    // The expectation ends only with a successful attachment, so another download within the half
    // hour is suggested for the same song.
    EXPECT_TRUE(settings.contains(pendingTabSong));
    EXPECT_TRUE(recorded.events().empty());
    EXPECT_FALSE(importer().songToOpen());
}

TEST_F(ArrivingTabTest, DismissingDropsTheCopyAndTheSameTabIsSuggestedAgain) {
    ArrivingTab::expect(settings, expected.id, clock.now());
    const fs::path download = file("tab.gp4", guitarProBytes());
    awaitDone(importer().receiveTab(download));
    const ArrivingTab first = *importer().arrivingTab();
    importer().dismissArrivingTab();
    EXPECT_FALSE(importer().arrivingTab());
    EXPECT_FALSE(fs::exists(first.file));
    // Dismissing again with nothing waiting must do no harm.
    importer().dismissArrivingTab();

    // Ten minutes is well inside the half hour, so the expectation still applies if dismissing has
    // left it alone.
    clock.advance(10min);
    awaitDone(importer().receiveTab(download));
    ASSERT_TRUE(importer().arrivingTab());
    ASSERT_TRUE(importer().arrivingTab()->suggested);
    EXPECT_EQ(importer().arrivingTab()->suggested->id, expected.id);
}

}  // namespace
