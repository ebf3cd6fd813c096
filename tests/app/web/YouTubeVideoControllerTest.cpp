// The video player's rules without a web view: the page's messages, the clock, loading and the page
// text, and the navigation policy.

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/web/YouTubeVideoController.h"
#include "tests/app/shell/RecordingUrlOpener.h"

using namespace harmolade;

namespace {

// Builds a controller with a hand-set clock and records what its callbacks report. The callbacks
// capture this scene's address, so a scene has to stay where it was built and must not be moved.
struct ControllerScene {
    ControllerScene() {
        YouTubeVideoController::Setup setup;
        setup.iframeAPI = QUrl(QStringLiteral("https://www.youtube.com/iframe_api"));
        setup.applicationID = QStringLiteral("org.harmolade.Harmolade");
        setup.groundColour = QStringLiteral("#1b1a17");
        setup.opener = &opener;
        // Read on each call, so a test moves time by assigning to now.
        setup.now = [this] { return now; };
        controller = std::make_unique<YouTubeVideoController>(std::move(setup));
        controller->onTime = [this](double t) { times.push_back(t); };
        controller->onPlayingChanged = [this](bool p) { playing.push_back(p); };
        controller->onDuration = [this](double d) { durations.push_back(d); };
    }

    // Enters through handleMessage, so the JSON parsing is tested along with the rules behind it.
    void post(const char* json) { controller->handleMessage(QString::fromUtf8(json)); }

    // In seconds. Starting away from zero makes a stored report time distinguishable from an unset
    // one.
    double now = 100.0;
    // Declared before the controller, which holds a pointer to it, so it is destroyed later.
    test::RecordingUrlOpener opener;
    std::unique_ptr<YouTubeVideoController> controller;
    std::vector<double> times;
    std::vector<bool> playing;
    std::vector<double> durations;
};

}  // namespace

TEST(YouTubeVideoController, TimeReportsDriveThePlayStateTheCallbacksAndTheTick) {
    ControllerScene scene;
    auto& c = *scene.controller;

    // The first playing report does everything at once: it flips the play state, passes on the
    // time, starts the tick timer, sets the clock and notes when the report came in.
    scene.post(R"({"type":"time","time":2.5,"playing":true})");
    EXPECT_TRUE(c.isPlaying());
    EXPECT_EQ(scene.playing, std::vector<bool>{true});
    EXPECT_EQ(scene.times, std::vector<double>{2.5});
    EXPECT_TRUE(c.hasTickTimer());
    EXPECT_EQ(c.clock()->time(), 2.5);
    EXPECT_EQ(c.reportedAt(), 100.0);

    scene.post(R"({"type":"time","time":2.6,"playing":true})");
    EXPECT_EQ(scene.playing, std::vector<bool>{true}) << "told only of a change";
    EXPECT_EQ(scene.times, (std::vector<double>{2.5, 2.6}));

    scene.post(R"({"type":"time","time":2.7,"playing":false})");
    EXPECT_FALSE(c.isPlaying());
    EXPECT_EQ(scene.playing, (std::vector<bool>{true, false}));
    EXPECT_EQ(scene.times, (std::vector<double>{2.5, 2.6})) << "no time while paused";
    EXPECT_FALSE(c.hasTickTimer());
    // The paused position is still stored, though onTime was not called for it.
    EXPECT_EQ(c.currentTime(), 2.7);

    scene.now = 101.0;
    // A report without a time keeps the old position but still renews the moment of the report,
    // here from 100 to 101.
    scene.post(R"({"type":"time","playing":"yes"})");  // no time; "playing" not a Boolean: false
    EXPECT_EQ(c.currentTime(), 2.7);
    EXPECT_EQ(c.reportedAt(), 101.0);
    EXPECT_FALSE(c.isPlaying());
}

TEST(YouTubeVideoController, TheClockRunsOnAtTheReportedRateForAQuarterSecondAtMost) {
    ControllerScene scene;
    auto& c = *scene.controller;
    // The rate comes first, since the clock multiplies the elapsed time by it: 0.1 s after a
    // report of 10 the clock shows 10 + 0.1 × 1.5 = 10.15.
    scene.post(R"({"type":"rate","rate":1.5})");
    scene.post(R"({"type":"time","time":10,"playing":true})");
    scene.now += 0.1;
    c.tick();
    EXPECT_NEAR(c.clock()->time(), 10.15, 1e-9);
    // Only 0.25 s of the 0.5 s count, giving 10 + 0.25 × 1.5 = 10.375. The limit keeps the clock
    // from running far ahead when the page stops reporting.
    scene.now += 0.4;  // half a second after the report
    c.tick();
    EXPECT_NEAR(c.clock()->time(), 10.375, 1e-9);
    EXPECT_EQ(c.currentTime(), 10.0) << "the tick moves only the clock";

    // The song screen seeks: the clock follows at once.
    c.setCurrentTime(3.0);
    // Copies the current time to the clock without adding elapsed time, so the result is exactly
    // 3.0 although now lies half a second past the last report.
    c.syncClock();
    EXPECT_EQ(c.clock()->time(), 3.0);
}

TEST(YouTubeVideoController, ReadsEveryMessageStrictly) {
    ControllerScene scene;
    auto& c = *scene.controller;
    QSignalSpy ratesChanged(&c, &YouTubeVideoController::ratesChanged);

    scene.post(R"({"type":"rates","rates":[0.5,1,2],"duration":212.5})");
    EXPECT_EQ(c.rates(), (std::vector<float>{0.5F, 1.0F, 2.0F}));
    EXPECT_EQ(scene.durations, std::vector<double>{212.5});

    // Each of these three messages is wrong in both fields. One string among the numbers rejects
    // the whole list instead of being skipped, and a duration of 0, "5" or -3 is not passed on.
    scene.post(R"({"type":"rates","rates":[],"duration":0})");
    scene.post(R"({"type":"rates","rates":[1,"2"],"duration":"5"})");
    scene.post(R"({"type":"rates","rates":{"a":1},"duration":-3})");
    EXPECT_EQ(c.rates(), (std::vector<float>{0.5F, 1.0F, 2.0F})) << "an empty or malformed list is kept out";
    EXPECT_EQ(scene.durations, std::vector<double>{212.5}) << "no duration that is not positive";
    // Just the first message changed the rates, so the rejected ones must not have raised the
    // signal.
    EXPECT_EQ(ratesChanged.count(), 1);

    // One state message may carry time, rates and duration together, and each is handled as in its
    // own message.
    scene.post(R"({"type":"state","state":1,"time":7.25,"rates":[1,1.25],"duration":30})");
    EXPECT_EQ(scene.times, std::vector<double>{7.25}) << "a state change tells the time whatever the state";
    EXPECT_FALSE(c.isPlaying()) << "only time reports set the play state";
    EXPECT_EQ(c.clock()->time(), 7.25);
    EXPECT_EQ(c.rates(), (std::vector<float>{1.0F, 1.25F}));
    EXPECT_EQ(scene.durations, (std::vector<double>{212.5, 30}));

    scene.post(R"({"type":"rate","rate":0.75})");
    EXPECT_EQ(c.rate(), 0.75F);
    scene.post(R"({"type":"rate","rate":"fast"})");
    EXPECT_EQ(c.rate(), 1.0F) << "a rate without a number is 1";

    // Codes 101 and 150 mean that embedding is refused. Other codes, a missing code and a code
    // sent as a string fall back to the general text, so "150" in quotes is not read as a number.
    const std::pair<const char*, const char*> errors[] = {
        {R"({"type":"error","code":150})", YouTubeVideoController::kNotEmbeddable},
        {R"({"type":"error","code":5})", YouTubeVideoController::kNotPlayable},
        {R"({"type":"error","code":101})", YouTubeVideoController::kNotEmbeddable},
        {R"({"type":"error"})", YouTubeVideoController::kNotPlayable},
        {R"({"type":"error","code":"150"})", YouTubeVideoController::kNotPlayable},
        {R"({"type":"interfaceFailed"})", YouTubeVideoController::kLoadFailed},
    };
    for (const auto& [message, text] : errors) {
        SCOPED_TRACE(message);
        scene.post(message);
        EXPECT_EQ(c.errorMessage(), QString::fromLatin1(text));
    }

    // Malformed bodies change nothing.
    const QString before = *c.errorMessage();
    // These lack a type, have one that is not a known string, or are not a JSON object. The last
    // would be a valid playing report but for the text after it, which must spoil the whole body.
    // The expected 7.25 comes from the state message above.
    for (const char* body : {"", "not json", "[1,2]", "null", R"({"time":3})", R"({"type":7,"time":3})",
                             R"({"type":"seek","time":3})", R"({"type":"time","time":"3","playing":true}junk)"}) {
        SCOPED_TRACE(body);
        scene.post(body);
    }
    EXPECT_EQ(c.currentTime(), 7.25);
    EXPECT_FALSE(c.isPlaying());
    EXPECT_EQ(c.errorMessage(), before);
}

TEST(YouTubeVideoController, LoadsEachVideoOnceAndUnloadsToABlankPage) {
    ControllerScene scene;
    auto& c = *scene.controller;
    c.load("dQw4w9WgXcQ");
    c.load("dQw4w9WgXcQ");
    EXPECT_EQ(c.pageLoads(), 1);
    // The application identifier serves as the host of the page's base address.
    EXPECT_EQ(c.pageBaseURL(), QUrl(QStringLiteral("https://org.harmolade.Harmolade")));
    EXPECT_TRUE(c.pageText().contains(QStringLiteral("\"dQw4w9WgXcQ\"")));

    // Gives the controller an error, rates and a rate, so that the loads below show what is kept
    // and what is reset.
    scene.post(R"({"type":"error","code":150})");
    scene.post(R"({"type":"rates","rates":[0.5,1]})");
    scene.post(R"({"type":"rate","rate":0.5})");
    c.load("dQw4w9WgXcQ");
    EXPECT_TRUE(c.errorMessage()) << "the same video keeps its error";

    // A different identifier starts afresh: the error goes, and rate and list return to 1, because
    // the old video's values may not apply to the new one.
    c.load("aaaaaaaaaaa");
    EXPECT_EQ(c.pageLoads(), 2);
    EXPECT_FALSE(c.errorMessage());
    EXPECT_EQ(c.rate(), 1.0F);
    EXPECT_EQ(c.rates(), std::vector<float>{1.0F});

    // Unloading must stop a running timer, so one has to be running first.
    scene.post(R"({"type":"time","time":4,"playing":true})");
    ASSERT_TRUE(c.hasTickTimer());
    c.unload();
    // The player is told to pause before its page is replaced, and the blank page counts as the
    // third load.
    EXPECT_EQ(c.scripts().last(), QStringLiteral("pause()"));
    EXPECT_TRUE(c.pageText().isEmpty());
    EXPECT_TRUE(c.pageBaseURL().isEmpty());
    EXPECT_EQ(c.pageLoads(), 3);
    EXPECT_FALSE(c.videoID());
    EXPECT_FALSE(c.hasTickTimer());
    EXPECT_TRUE(c.isPlaying()) << "values are kept";
    EXPECT_EQ(c.currentTime(), 4.0);
    EXPECT_EQ(c.clock()->time(), 4.0);
}

TEST(YouTubeVideoController, PageCallsAreBuiltFromFiniteNumbersOnly) {
    ControllerScene scene;
    auto& c = *scene.controller;
    c.play();
    c.seek(1.5);
    // NaN and infinity have no place in a script call, so these seeks and the infinite rate below
    // are dropped whole, not clamped.
    c.seek(std::numeric_limits<double>::quiet_NaN());
    c.seek(std::numeric_limits<double>::infinity());
    c.setRate(0.75F);
    c.setRate(std::numeric_limits<float>::infinity());
    c.pause();
    // Seven calls leave four scripts, in call order. Play checks for the player first, since it
    // can be called before the page has made one.
    EXPECT_EQ(c.scripts(), (QStringList{QStringLiteral("if (player && player.playVideo) player.playVideo();"),
                                        QStringLiteral("seek(1.5)"), QStringLiteral("setRate(0.75)"),
                                        QStringLiteral("pause()")}));
}

TEST(YouTubeVideoController, ThePlayerPageHoldsTheGroundColourAndTheIdOnlyAsEscapedValues) {
    ControllerScene scene;
    auto& c = *scene.controller;
    const QString page = c.playerPage(QStringLiteral("dQw4w9WgXcQ"), c.origin());
    EXPECT_TRUE(page.contains(QStringLiteral("background: #1b1a17;")));
    // If the interface script cannot be fetched, the page posts the same interfaceFailed message
    // that handleMessage turns into kLoadFailed.
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<script src=\"https://www.youtube.com/iframe_api\" onerror=\"post({ type: 'interfaceFailed' })\"></script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("var pageOrigin = \"https://org.harmolade.Harmolade\";")));

    YouTubeVideoController::Setup plain;
    plain.iframeAPI = QUrl(QStringLiteral("https://www.youtube.com/iframe_api"));
    // With no ground colour set, the page falls back to black.
    EXPECT_TRUE(YouTubeVideoController(plain).playerPage(QStringLiteral("x"), QStringLiteral("https://a"))
                    .contains(QStringLiteral("background: #000;")));
    // Put into the style sheet as it stands, this text would close the rule and open another, so
    // anything that is not a hex colour gets the black fallback too.
    plain.groundColour = QStringLiteral("red; } body { background: url(https://x)");
    EXPECT_TRUE(YouTubeVideoController(plain).playerPage(QStringLiteral("x"), QStringLiteral("https://a"))
                    .contains(QStringLiteral("background: #000;")))
        << "only a hex colour reaches the style sheet";

    // An id from a song file is never script text.
    const QString hostile = QStringLiteral("a'\"</script><script>alert(1)</script>\u2028\u2029&<!--");
    // The identifier and the origin both carry a closing script tag, so the count below covers
    // both values. An HTML parser ends a script at that tag even inside a quoted string, so
    // escaping quotes alone is not enough.
    const QString made = c.playerPage(hostile, QStringLiteral("https://o'</script>"));
    EXPECT_EQ(made.count(QStringLiteral("</script>")), 2) << "the two script elements' own ends, and no other";
    // Older JavaScript engines treat these two separators as line ends, which would break a string
    // literal.
    EXPECT_FALSE(made.contains(QChar(0x2028)));
    EXPECT_FALSE(made.contains(QChar(0x2029)));
    EXPECT_FALSE(made.contains(QStringLiteral("<!--")));
    EXPECT_TRUE(made.contains(
        QStringLiteral(R"(var videoID = "a'\"\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e\u2028\u2029\u0026\u003c!--";)")));
}

TEST(YouTubeVideoController, OpensOutsideWebPagesAndKeepsThePlayerFramesInside) {
    ControllerScene scene;
    auto& c = *scene.controller;
    // Sets the page text and base that the policy compares against.
    c.load("dQw4w9WgXcQ");
    // How the engine reports loading a page text.
    auto dataAddress = [](const QString& text) {
        // Percent-encoding yields ASCII only, so the Latin-1 conversion loses nothing.
        return QUrl(QStringLiteral("data:text/html;charset=UTF-8,") + QString::fromLatin1(QUrl::toPercentEncoding(text)));
    };
    using N = YouTubeVideoController::Navigation;
    // A frame may go to any address but an empty one. The main frame stays for about:blank, the
    // base host and a data address holding the current page text; other web pages open outside and
    // the rest is cancelled. Hosts compare whole and without regard to case, so a longer host that
    // begins like the base counts as an outside page.
    const std::tuple<const char*, QUrl, bool, N> cases[] = {
        {"no address", QUrl(), true, N::cancel},
        {"no address in a frame", QUrl(), false, N::cancel},
        {"the player frame", QUrl(QStringLiteral("https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ")), false, N::allow},
        {"a script address in a frame", QUrl(QStringLiteral("javascript:alert(1)")), false, N::allow},
        {"about:blank", QUrl(QStringLiteral("about:blank")), true, N::allow},
        {"the page's base", QUrl(QStringLiteral("https://org.harmolade.harmolade/")), true, N::allow},
        {"the base in other letters", QUrl(QStringLiteral("https://ORG.harmolade.Harmolade/x")), true, N::allow},
        {"the page's own text", dataAddress(c.pageText()), true, N::allow},
        {"another text", dataAddress(QStringLiteral("<script>post({})</script>")), true, N::cancel},
        {"a watch page", QUrl(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")), true, N::openOutside},
        {"a plain web page", QUrl(QStringLiteral("http://example.com/")), true, N::openOutside},
        {"mail", QUrl(QStringLiteral("mailto:someone@example.com")), true, N::cancel},
        {"a file", QUrl(QStringLiteral("file:///etc/passwd")), true, N::cancel},
        {"a host that only starts like the base", QUrl(QStringLiteral("https://org.harmolade.harmolade.evil.example/")), true,
         N::openOutside},
    };
    for (const auto& [what, url, mainFrame, expected] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(c.navigationChoice(url, mainFrame), expected);
    }
    // After unloading, the page text is empty, so a data address with an empty body is now the
    // page's own.
    c.unload();
    EXPECT_EQ(c.navigationChoice(dataAddress(QString()), true), N::allow) << "the blank page";
}
