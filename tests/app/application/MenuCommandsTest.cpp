// The menus: sheet flags, the maker's pages, the updater with and without a feed, the song menu.

#include <gtest/gtest.h>

#include "app/shell/AppCommands.h"
#include "app/shell/SoftwareUpdater.h"
#include "app/application/MenuCommands.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongMenu.h"
#include "app/song/SongScreen.h"
#include "app/song/SongScreenFactory.h"
#include "tests/support/TestEnvironment.h"
#include "tests/app/application/ApplicationFixture.h"

using namespace harmolade;
using namespace harmolade::test;
using Reply = FakeHttpServer::Reply;

namespace {

// Runs the application's menu commands through the shared fixture and checks what they change:
// flags on AppCommands, addresses handed to `opener`, the updater's message, and the song menu's
// settings and entries. A test that needs its own configuration writes it to `config` before it
// calls start(), and reads `app` only after that. The tests that loop over cases call start()
// again for each case, and clear the opener's list themselves so that one case's addresses are not
// counted in the next.
class MenuCommandsTest : public ::testing::Test, public ApplicationFixture {};

TEST_F(MenuCommandsTest, SheetCommandsSetTheirFlagOnceAndLeaveItSet) {
    start();
    AppCommands& commands = app->commands();
    int find = 0, pick = 0, keys = 0;
    QObject::connect(&commands, &AppCommands::showFindChanged, [&] { ++find; });
    QObject::connect(&commands, &AppCommands::pickAudioFileChanged, [&] { ++pick; });
    QObject::connect(&commands, &AppCommands::showKeysChanged, [&] { ++keys; });
    // The second round finds the three flags already true. A command that toggled would leave them
    // false, and one that signalled without a change would bring its count to 2.
    for (int again = 0; again < 2; ++again) {
        app->menus().addSong();
        app->menus().addAudioFile();
        app->menus().showKeys();
    }
    EXPECT_TRUE(commands.showFind());
    EXPECT_TRUE(commands.pickAudioFile());
    EXPECT_TRUE(commands.showKeys());
    EXPECT_EQ(find, 1);
    EXPECT_EQ(pick, 1);
    EXPECT_EQ(keys, 1);
}

TEST_F(MenuCommandsTest, LinksOpenOnlyWebPagesTheBuildNames) {
    struct Case {
        QString address;
        bool enabled;
    };
    // The same address serves as support page and privacy page in each case. An empty one, one of
    // spaces only, a script and a local file leave both commands disabled; the https page enables
    // both.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("  "), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("https://harmolade.example/support"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        opener.opened.clear();
        config.supportPage = c.address;
        config.privacyPage = c.address;
        start();
        EXPECT_EQ(app->menus().supportEnabled(), c.enabled);
        EXPECT_EQ(app->menus().privacyEnabled(), c.enabled);
        // Called even where the commands are disabled: they have to refuse the address themselves,
        // and not rely on a greyed-out entry never being chosen.
        app->menus().openSupport();
        app->menus().openPrivacyPolicy();
        // One opening for each of the two commands, so 2 for the https page and 0 for the rest.
        EXPECT_EQ(opener.opened.size(), c.enabled ? 2 : 0);
        if (c.enabled) {
            EXPECT_EQ(opener.opened.front(), QUrl(c.address));
        }
    }
}

TEST_F(MenuCommandsTest, WithoutAFeedTheUpdaterPointsAtThePackageManager) {
    config.updateFeed.clear();
    start();
    EXPECT_FALSE(app->updater().hasFeed());
    // With no feed the message is there as soon as the call returns, so nothing is waited for
    // here.
    app->menus().checkForUpdates();
    EXPECT_EQ(app->updater().message(), SoftwareUpdater::kPackageManagerText);
    EXPECT_FALSE(app->updater().canOpenUpdate());
    // Neither fake server was asked for anything: the answer comes without the network.
    EXPECT_EQ(server.requestCount() + search.requestCount(), 0);
}

TEST_F(MenuCommandsTest, WithAFeedTheUpdaterComparesTheNewestVersion) {
    // The two items give their version in different places: the old one in an element, the new one
    // only in an attribute of its enclosure. The newest comes second, so taking the first item
    // would offer 0.0.9.
    const QByteArray appcast = R"(<?xml version="1.0"?>
<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle" version="2.0"><channel>
  <item><title>Old</title><link>https://harmolade.example/0.0.9</link><sparkle:shortVersionString>0.0.9</sparkle:shortVersionString></item>
  <item><title>New</title><link>https://harmolade.example/9.1</link><enclosure url="https://x/y.tar" sparkle:version="9.1"/></item>
</channel></rss>)";
    struct Case {
        QByteArray reply;
        int status;
        QString version;
        QString message;
        bool canOpen;
    };
    // 9.1 is newer than 1.0 and is offered; against 9.1 itself it is no update. A feed cut off in
    // the middle and a good feed sent with status 500 both end in the failure text.
    const Case cases[] = {
        {appcast, 200, QStringLiteral("1.0"), QStringLiteral("Harmolade 9.1 is available."), true},
        {appcast, 200, QStringLiteral("9.1"), SoftwareUpdater::kUpToDateText, false},
        {"<rss><channel><item>", 200, QStringLiteral("1.0"), SoftwareUpdater::kFailedText, false},
        {appcast, 500, QStringLiteral("1.0"), SoftwareUpdater::kFailedText, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Queued before the check is made, one reply for the one request of each case.
        server.enqueue(Reply::text(c.reply, c.status, "application/rss+xml"));
        config.updateFeed = server.base() + QStringLiteral("/appcast.xml");
        config.version = c.version;
        start();
        app->menus().checkForUpdates();
        // The reply comes later, through the event loop. A message that is no longer empty marks
        // the end of the check, so this wait relies on none being set while the check is under
        // way.
        ASSERT_TRUE(waitUntil([&] { return !app->updater().message().isEmpty(); }));
        EXPECT_EQ(app->updater().message(), c.message);
        EXPECT_EQ(app->updater().canOpenUpdate(), c.canOpen);
        opener.opened.clear();
        // Called in the failing cases too, where it must open nothing. Where there is an update,
        // the item's link is opened and not the enclosure's download address.
        app->updater().openUpdate();
        EXPECT_EQ(opener.opened, c.canOpen ? QList<QUrl>{QUrl(QStringLiteral("https://harmolade.example/9.1"))} : QList<QUrl>{});
    }
}

TEST_F(MenuCommandsTest, SongMenuTogglesWriteTheirSettings) {
    start();
    SongMenu& menu = app->songMenu();
    EXPECT_FALSE(menu.metronome());
    EXPECT_FALSE(menu.countIn());
    int metronome = 0;
    // Counts only the metronome's signal: the change of the count-in below must not raise it, so
    // it ends at 1.
    QObject::connect(&menu, &SongMenu::metronomeChanged, [&] { ++metronome; });
    menu.setMetronome(true);
    app->settings().setValue(keys::practiceCountIn, true);  // written elsewhere: the menu follows
    EXPECT_TRUE(app->settings().value(keys::practiceMetronome));
    EXPECT_TRUE(menu.countIn());
    EXPECT_EQ(metronome, 1);
}

}  // namespace

namespace {

TEST_F(MenuCommandsTest, SongMenuFollowsTheSongScreenTheApplicationOpens) {
    start();
    const auto song = app->library().addAudioFile(fixturesDir() / "audio" / "sine-440-mono-48k.m4a", "Sine");
    ASSERT_TRUE(song.ok());
    // The menu is taken before there is a song screen and kept to the end: this same object has to
    // turn playPause on when a screen appears and off again when it closes.
    SongMenu& menu = app->songMenu();
    EXPECT_FALSE(menu.entry("playPause")["enabled"].toBool());

    QObject owner;
    SongScreen* screen = app->songScreens().open(QString::fromStdString(song.value().id.toString()), &owner);
    ASSERT_NE(screen, nullptr);
    screen->songAppeared();
    EXPECT_TRUE(menu.entry("playPause")["enabled"].toBool());
    EXPECT_TRUE(menu.entry("tuner")["enabled"].toBool());
    EXPECT_FALSE(menu.entry("changeTab")["enabled"].toBool());  // no tab yet

    app->songScreens().close(screen);
    EXPECT_FALSE(menu.entry("playPause")["enabled"].toBool());
}

}  // namespace
