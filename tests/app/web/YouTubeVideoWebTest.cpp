// The video player in a real web view on Xvfb. A stand-in for the service's player interface, served
// from 127.0.0.1, maps the player's calls onto a <video> playing a short silent clip from the same
// server, so the page, its messages, the clock and the navigation policy run as they do for real.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/web/YouTubeVideoController.h"
#include "app/web/YouTubeVideoHost.h"
#include "tests/app/shell/RecordingUrlOpener.h"
#include "tests/app/web/FakeVideoInterface.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// Records what the desktop would have been asked to open, behind Qt's own URL handlers.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in arrival order. The links test expects it to stay empty, because each address should
    // reach the controller's own opener or nobody.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Reads the whole file into memory. A file that can't be opened gives an empty array, not a
// failure, so a missing clip would show up later as a video without bytes.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(HARMOLADE_FIXTURES_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Each test makes its own controllers as locals, so they are destroyed before the fixture's
// members. The opener they point to therefore outlives them.
class YouTubeVideoWeb : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so without an X display no test goes on
    // to open a window.
    void SetUp() override {
        ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
        server.route("GET", "/iframe_api", Reply::text(kFakeVideoInterface, 200, "text/javascript"));
        server.route("GET", "/clip.webm", Reply::text(fixture("video/clip.webm"), 200, "video/webm"));
        server.route("GET", "/frame.html", Reply::text("<!doctype html><p>player frame</p>", 200, "text/html"));
    }

    // Leaving out the limit gives the default one. The test of the silent address passes a shorter
    // limit to keep its wait short.
    std::unique_ptr<YouTubeVideoController> controller(const QUrl& iframeAPI,
                                                       std::chrono::milliseconds loadLimit = YouTubeVideoController::kLoadLimit) {
        YouTubeVideoController::Setup setup;
        setup.iframeAPI = iframeAPI;
        setup.loadLimit = loadLimit;
        setup.applicationID = QStringLiteral("org.harmolade.Harmolade");
        // The offline test looks for this same colour in the middle of its screenshot, so the two
        // literals must change together.
        setup.groundColour = QStringLiteral("#1b1a17");
        setup.opener = &opener;
        return std::make_unique<YouTubeVideoController>(std::move(setup));
    }

    // Shows the controller's view in a window of its own.
    void show(YouTubeVideoController& video) {
        // A test may call this twice. The new window replaces the old one first and the new host
        // then replaces the old host, so only the latest controller is on show.
        window = std::make_unique<QQuickWindow>();
        window->resize(480, 270);
        host = std::make_unique<YouTubeVideoHost>();
        // This sets only the visual parent. The host has no QObject parent, so the unique_ptr
        // remains its one owner.
        host->setParentItem(window->contentItem());
        // The same size as the window, so the host covers it and the middle of a screenshot lies
        // inside the video's area.
        host->setSize({480, 270});
        host->setController(&video);
        window->show();
        // gtest's fatal checks need a function that returns void, which is why this helper gives
        // nothing back.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Waits for both properties, since a view that has not begun to load isn't loading either.
    // They are read by name through the meta-object system, so the test needs no web engine type.
    static bool pageLoaded(YouTubeVideoController& video) {
        QQuickItem* view = video.webView();
        return waitUntil([view] { return !view->property("loading").toBool() && view->property("loadProgress").toInt() == 100; });
    }

    // Compares the path without its query and walks the whole list, so the latest matching request
    // wins. Gives nullopt when the path was not asked for.
    std::optional<FakeHttpServer::Request> request(const QByteArray& path) const {
        std::optional<FakeHttpServer::Request> found;
        for (const auto& r : server.requests())
            if (r.path() == path) found = r;
        return found;
    }

    // Members are destroyed in reverse order: the host, then its window, then the opener, and the
    // server last.
    FakeHttpServer server;
    RecordingUrlOpener opener;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<YouTubeVideoHost> host;
};

}  // namespace

// One long run in which each stage starts from the state the stage before left: ready, playing,
// sought, paused, links followed, unloaded. Moving a stage changes what the later ones test.
TEST_F(YouTubeVideoWeb, PlaysThroughThePlayerInterfaceAndKeepsTheClockMoving) {
    auto video = controller(server.url(QStringLiteral("/iframe_api")));
    std::vector<std::pair<double, double>> reports;  // reported time, clock just before
    int clockMoves = 0;
    double durationSeen = 0;
    // The callbacks are set before load, so the first duration and time reports are caught too.
    // The clock is read inside the callback to pair it with the time just reported.
    video->onTime = [&](double t) { reports.emplace_back(t, video->clock()->time()); };
    video->onDuration = [&](double d) { durationSeen = d; };
    QObject::connect(video->clock(), &PlaybackClock::timeChanged, [&] { ++clockMoves; });

    // Loads before the view has a window. The other tests show the window first, so both orders
    // are exercised.
    video->load("dQw4w9WgXcQ");
    show(*video);
    // The list of rates serves as the ready signal: without a player it holds 1.0 alone, as the
    // offline test checks.
    ASSERT_TRUE(waitUntil([&] { return video->rates() == std::vector<float>{0.5F, 1.0F, 1.5F, 2.0F}; }))
        << "the player never said it was ready";
    EXPECT_NEAR(durationSeen, 4.0, 0.1);
    const auto clip = request("/clip.webm");
    ASSERT_TRUE(clip);
    const QUrlQuery given(QString::fromLatin1(clip->query()));
    EXPECT_EQ(given.queryItemValue(QStringLiteral("v")), QStringLiteral("dQw4w9WgXcQ"));
    EXPECT_EQ(given.queryItemValue(QStringLiteral("origin"), QUrl::FullyDecoded), QStringLiteral("https://org.harmolade.Harmolade"));
    EXPECT_EQ(given.queryItemValue(QStringLiteral("playsinline")), QStringLiteral("1"));
    EXPECT_EQ(given.queryItemValue(QStringLiteral("rel")), QStringLiteral("0"));
    EXPECT_TRUE(request("/frame.html")) << "a navigation inside a frame is followed";

    // Playing: reports about every 100 ms, the clock moved between them.
    video->play();
    ASSERT_TRUE(waitUntil([&] { return video->isPlaying(); }));
    EXPECT_TRUE(video->hasTickTimer());
    // Start-up reports and moves are dropped, so both counts cover just the one second that
    // follows.
    reports.clear();
    clockMoves = 0;
    spinEvents(1000ms);
    const auto reportCount = static_cast<int>(reports.size());
    // Reports 100 ms apart make about ten in a second. The bounds leave six either way for a slow
    // or busy machine.
    EXPECT_GE(reportCount, 4);
    EXPECT_LE(reportCount, 16);
    // Ten reports would need at least 21 moves. A clock that moved only when a report came in
    // would fail this.
    EXPECT_GT(clockMoves, 2 * reportCount) << "the clock moves between reports";
    // In seconds. It is printed in milliseconds for the reader and not held to a limit.
    double largestGap = 0;
    for (std::size_t i = 1; i < reports.size(); ++i)  // the first may follow a state change
        largestGap = std::max(largestGap, std::abs(reports[i].first - reports[i].second));
    std::printf("[ measured ] %d reports and %d clock moves in 1 s; largest gap between the clock and the next report: %.1f ms\n",
                reportCount, clockMoves, largestGap * 1000);

    video->seek(1.5);
    ASSERT_TRUE(waitUntil([&] { return !reports.empty() && reports.back().first >= 1.5 && reports.back().first < 2.2; }, 5s))
        << "the seek never reached the video";
    video->setRate(1.5F);
    // 1.5 has an exact float form, so plain equality is enough here.
    ASSERT_TRUE(waitUntil([&] { return video->rate() == 1.5F; }));
    video->pause();
    ASSERT_TRUE(waitUntil([&] { return !video->isPlaying(); }));
    EXPECT_FALSE(video->hasTickTimer());
    EXPECT_FALSE(video->errorMessage());
    const auto shot = saveScreenshot(*window, QStringLiteral("video-player-playing"));
    EXPECT_FALSE(shot.empty());

    // Links: a web page leaves for the browser, another scheme goes nowhere, the page stays.
    DesktopRecorder desktop;
    // URL handlers belong to the whole process and call the slot by its name. They are unset below
    // while the recorder is still alive, or Qt would be left with a handler for a destroyed
    // object.
    for (const char* scheme : {"mailto", "file", "http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");
    video->run(QStringLiteral("location.href = 'https://outside.localhost/page'"));
    ASSERT_TRUE(waitUntil([&] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl(QStringLiteral("https://outside.localhost/page"))}));
    // Sent before the window.open call, so a mail link that was passed on would probably arrive
    // before that address and spoil the count or the last entry.
    video->run(QStringLiteral("location.href = 'mailto:someone@example.com'"));
    video->run(QStringLiteral("window.open('https://outside.localhost/window')"));
    ASSERT_TRUE(waitUntil([&] { return opener.opened.size() == 2; }));
    EXPECT_EQ(opener.opened.last(), QUrl(QStringLiteral("https://outside.localhost/window")));
    // Gives a late mail link time to turn up before the counts are checked again.
    spinEvents(500ms);
    EXPECT_EQ(opener.opened.size(), 2);
    EXPECT_TRUE(desktop.opened.isEmpty());
    for (const char* scheme : {"mailto", "file", "http", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // Playing again needs the player that was set up at the start, so it works only if neither
    // link replaced the page.
    video->play();
    ASSERT_TRUE(waitUntil([&] { return video->isPlaying(); }, 5s)) << "the page was left";

    // Unloading blanks the page: no more reports.
    video->unload();
    ASSERT_TRUE(pageLoaded(*video));
    // Lets reports already on their way arrive before the count is taken. A video still playing
    // would add about five in the 500 ms after that.
    spinEvents(300ms);
    const auto afterUnload = reports.size();
    spinEvents(500ms);
    EXPECT_EQ(reports.size(), afterUnload);
}

// Offline: the player's interface never comes, and the overlay's message says so.
TEST_F(YouTubeVideoWeb, WithoutTheInterfaceThePageSaysItCouldNotLoadAndShowsTheGround) {
    // The connection is refused outright, so the failure comes at once and not through the load
    // limit.
    auto video = controller(FakeHttpServer::refusingUrl(QStringLiteral("/iframe_api")));
    int messages = 0;
    // One counter for all three callbacks, so a time, duration or playing report of whatever value
    // makes the final check fail.
    video->onTime = [&](double) { ++messages; };
    video->onDuration = [&](double) { ++messages; };
    video->onPlayingChanged = [&](bool) { ++messages; };
    show(*video);
    video->load("dQw4w9WgXcQ");
    ASSERT_TRUE(pageLoaded(*video));
    // Commands given while there is no player must neither raise a report nor leave the controller
    // claiming to play.
    video->play();
    video->seek(3.0);
    video->setRate(1.5F);
    video->pause();
    spinEvents(1000ms);

    EXPECT_EQ(messages, 0);
    EXPECT_EQ(video->rates(), std::vector<float>{1.0F});
    EXPECT_EQ(video->errorMessage(), QStringLiteral("Couldn't load the video. Check your connection."));
    EXPECT_FALSE(video->isPlaying());
    EXPECT_TRUE(opener.opened.isEmpty());

    const auto shot = saveScreenshot(*window, QStringLiteral("video-player-offline"));
    ASSERT_FALSE(shot.empty());
    const QImage picture(QString::fromStdString(shot.string()));
    // QColor::name gives lower-case #rrggbb, so the literal has to be written in that form.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2).name(), QStringLiteral("#1b1a17"));
}

// An address that takes the connection and never answers: once the load limit has passed the page
// says it couldn't load, as one that fails at once does. A player that is ready in time says nothing.
TEST_F(YouTubeVideoWeb, APageThatNeverAnswersSaysItCouldNotLoadOnceTheLimitHasPassed) {
    constexpr auto limit = 1500ms;
    // Pins the default here, since the rest of the test runs with the short limit.
    EXPECT_EQ(YouTubeVideoController::kLoadLimit, 20s);
    server.route("GET", "/silent_api", Reply::silence());
    auto video = controller(server.url(QStringLiteral("/silent_api")), limit);
    show(*video);
    // Taken before load, so the time measured can't come out shorter than a limit that starts
    // counting at load.
    const auto loadedAt = std::chrono::steady_clock::now();
    video->load("dQw4w9WgXcQ");
    // Waiting for the request first shows that the page is held up by the missing answer and not
    // by a failure to ask.
    ASSERT_TRUE(waitUntil([&] { return request("/silent_api").has_value(); })) << "the page never asked";
    EXPECT_FALSE(video->errorMessage()) << "not before the limit";
    ASSERT_TRUE(waitUntil([&] { return video->errorMessage().has_value(); }, 10s)) << "the page stayed blank";
    EXPECT_GE(std::chrono::steady_clock::now() - loadedAt, limit);
    EXPECT_EQ(video->errorMessage(), QStringLiteral("Couldn't load the video. Check your connection."));

    // Unloading, and a page that answers in time, start no late failure.
    video->unload();
    auto ready = controller(server.url(QStringLiteral("/iframe_api")), limit);
    show(*ready);
    ready->load("dQw4w9WgXcQ");
    ASSERT_TRUE(waitUntil([&] { return ready->rates().size() == 4; })) << "the player never said it was ready";
    // Waits 2 s from the moment the player was ready, by which time a limit counted from load has
    // certainly run out.
    spinEvents(limit + 500ms);
    EXPECT_FALSE(ready->errorMessage());
}

TEST_F(YouTubeVideoWeb, AnIdFromASongFileReachesThePlayerAsTextAndNeverRuns) {
    auto video = controller(server.url(QStringLiteral("/iframe_api")));
    const QString pwned = server.url(QStringLiteral("/pwned")).toString();
    // Three ways out of a script string: closing the quote, closing the script element, which HTML
    // does even inside a string or a comment, and U+2028, which JavaScript takes as a line end and
    // which would therefore end the // comment.
    const QString hostile = QStringLiteral("x'\";fetch('") + pwned + QStringLiteral("');//</script><script>fetch('") + pwned +
                            QStringLiteral("')</script>\u2028fetch('") + pwned + QStringLiteral("')");
    show(*video);
    video->load(hostile.toStdString());
    ASSERT_TRUE(waitUntil([&] { return video->rates().size() == 4; })) << "the player never said it was ready";
    const auto clip = request("/clip.webm");
    ASSERT_TRUE(clip);
    // The whole text must come back unchanged, so an id that was cut short or stripped of
    // characters fails too.
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(clip->query())).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded), hostile);
    // A fetch that did run would need a moment to reach the server.
    spinEvents(300ms);
    EXPECT_FALSE(request("/pwned"));
}

#include "YouTubeVideoWebTest.moc"
