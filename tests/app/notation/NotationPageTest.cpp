// The real notation page in a web view, driven through the controller: loading, drawing, times, the
// cursor, clicks, drags, pedal keys, the theme, the editor's scripts and what the page refuses.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/app/notation/LivePage.h"

namespace harmolade {
namespace {

using test::fixtureBase64;
using test::kPageTimeout;
using test::LivePage;
using test::loadScript;
using test::waitUntil;

// Covers the first load from start to finish: the theme is handed over before the page exists,
// then the track list has to reach the controller before the drawing is reported.
TEST(NotationPage, LoadsAGuitarPro5FileWithTheThemeInPlaceFromTheFirstLine) {
    WebPageHost::Options options;
    options.themeJson = R"({"ground":"#101820","ink":"#F0E0D0","mark":"#E8A33D"})";
    LivePage page(options);
    ASSERT_TRUE(page.waitReady());

    // theme.js, the page's first script, turned the table into CSS variables as it ran.
    EXPECT_EQ(page.eval("getComputedStyle(document.documentElement).getPropertyValue('--ink').trim()"), "#F0E0D0");
    // The ground colour #101820 read back in decimal: 0x10 is 16, 0x18 is 24 and 0x20 is 32.
    EXPECT_EQ(page.eval("getComputedStyle(document.body).backgroundColor"), "rgb(16, 24, 32)");

    // Both signals append to one list, so their relative order can be checked as well as their
    // arrival.
    QStringList order;
    QObject::connect(&page.controller, &TabController::tracksChanged, [&] { order << "loaded"; });
    QObject::connect(&page.controller, &TabController::shownTracksChanged, [&] { order << "rendered"; });
    ASSERT_TRUE(page.load(fixtureBase64("tuxguitar.gp5")));

    // value() gives an empty string for a missing entry, so a signal that never came fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(order.value(0), "loaded");
    EXPECT_EQ(order.value(1), "rendered");
    EXPECT_EQ(page.controller.title(), "Harmolade fixture");
    EXPECT_EQ(page.controller.album(), "");
    EXPECT_EQ(page.controller.barCount(), 1);
    ASSERT_EQ(page.controller.tracks().size(), 1u);
    EXPECT_EQ(page.controller.tracks()[0], (TrackInfo{0, "Track 1", false, {64, 59, 55, 50, 45, 40}, 25}));
    EXPECT_EQ(page.controller.shownTracks(), std::vector<int>{0});
    EXPECT_EQ(page.controller.errorMessage(), std::nullopt);
}

TEST(NotationPage, GivesBarsSectionsBeatsAndOnsetsAsPlayedAndMovesTheCursor) {
    LivePage page;
    ASSERT_TRUE(page.waitReady());
    ASSERT_TRUE(page.load(fixtureBase64("practice-song.gp")));

    const std::vector<PlayedBar> bars = page.await(page.controller.barTimes());
    // Start, end and written bar index of each bar as played. Bars 0 to 2 are repeated, so they
    // appear at 0 to 6 s and again at 6 to 12 s. Bars 3 and 4 follow once at a slower tempo, 2.667
    // s each instead of 2. The thirds are rounded to three places, which the 1e-3 tolerance allows
    // for.
    const std::vector<std::tuple<double, double, int>> expected = {
        {0, 2, 0}, {2, 4, 1}, {4, 6, 2}, {6, 8, 0}, {8, 10, 1}, {10, 12, 2}, {12, 14.667, 3}, {14.667, 17.333, 4}};
    ASSERT_EQ(bars.size(), expected.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_NEAR(bars[i].start, std::get<0>(expected[i]), 1e-3) << i;
        EXPECT_NEAR(bars[i].end, std::get<1>(expected[i]), 1e-3) << i;
        EXPECT_EQ(bars[i].bar, std::get<2>(expected[i])) << i;
    }
    // Sections carry the time of their first pass only: bar 0 is played again at 6 s, yet Intro is
    // listed once, at 0.
    EXPECT_EQ(page.await(page.controller.sections()),
              (std::vector<TabSection>{{0, "Intro", 0.0}, {3, "Verse", 12.0}}));
    // Eight played bars of four beats each, so repeats count here too.
    EXPECT_EQ(page.await(page.controller.beatTimes()).size(), 32u);
    // The argument is a time limit in seconds. 60 lies beyond the song's end at 17.333 s and gives
    // all 26 onsets, while a limit of 1 keeps 0, 0.5 and 1, the limit itself included.
    const auto onsets = page.await(page.controller.noteOnsets(60.0));
    ASSERT_EQ(onsets.count("guitar"), 1u);
    EXPECT_EQ(onsets.at("guitar").size(), 26u);
    EXPECT_EQ(page.await(page.controller.noteOnsets(1.0)).at("guitar"), (std::vector<double>{0, 0.5, 1}));

    // 9 s is bar 1 on its second pass: tick 17,280, not the first pass's 5,760.
    page.controller.setTime(9.0);
    // The repeated bars run at two quarter notes a second, and a quarter is 960 ticks, so 9 s is
    // 18 quarters or 17,280 ticks.
    EXPECT_EQ(page.eval("Melodrasco.forEditor.api.tickPosition"), 17280);
    page.controller.setTime(2.25);
    EXPECT_EQ(page.eval("Melodrasco.forEditor.api.tickPosition"), 4321);
    // Past the end the cursor stays on the last beat instead of vanishing.
    page.controller.setTime(100.0);
    // The eight played bars span 8 × 3,840 = 30,720 ticks and the last one starts at 26,880, so a
    // position above 29,000 lies in the later part of the final bar.
    EXPECT_GT(page.eval("Melodrasco.forEditor.api.tickPosition").toInt(), 29000);
    EXPECT_EQ(page.eval("document.querySelectorAll('.at-cursor-beat').length > 0"), true);
}

TEST(NotationPage, ClicksSeekToTheNearestPassAndDragsSelectBars) {
    LivePage page;
    ASSERT_TRUE(page.waitReady());
    ASSERT_TRUE(page.load(fixtureBase64("practice-song.gp")));
    std::vector<double> seeks;
    page.controller.onSeekRequest = [&](double t) { seeks.push_back(t); };

    // Bar 1's half note on the G string, played at 3 s and again at 9 s; the play position is near the second.
    page.controller.setTime(8.0);
    // Beat index 2 starts one second into bar 1, so at 2 + 1 = 3 s and 8 + 1 = 9 s. From the play
    // position of 8 s the first is 5 s away and the second 1 s, so the click must seek to 9. The
    // position has to be set before the click for this choice to be defined.
    const QPoint head = page.noteHead(1, 2);
    QTest::mouseClick(&page.window, Qt::LeftButton, {}, head);
    ASSERT_TRUE(waitUntil([&] { return !seeks.empty(); }, kPageTimeout));
    EXPECT_EQ(seeks, std::vector<double>{9.0});
    ASSERT_TRUE(page.controller.pickedNote());
    // Strings count from the lowest, so string 4 is the G string, whose open pitch in the tuning
    // is 55. At fret 0 the sounding pitch is 55 as well. The time is that of the chosen pass.
    EXPECT_EQ(*page.controller.pickedNote(), (PickedNote{4, 0, 55, {64, 59, 55, 50, 45, 40}, 1, 9.0, {}}));

    // From bar 2 back to bar 0.
    const QPoint from = page.noteHead(2, 0);
    const QPoint to = page.noteHead(0, 1);
    QTest::mousePress(&page.window, Qt::LeftButton, {}, from);
    // The halfway move gives the page motion between press and release, so that it sees a drag and
    // not two unrelated points.
    QTest::mouseMove(&page.window, (from + to) / 2);
    QTest::mouseMove(&page.window, to);
    QTest::mouseRelease(&page.window, Qt::LeftButton, {}, to);
    ASSERT_TRUE(waitUntil([&] { return page.controller.selection().has_value(); }, kPageTimeout));
    // The selection is stored with the lower bar first, even though the drag ran backwards from
    // bar 2 to bar 0.
    EXPECT_EQ(page.controller.selection(), BarSelection(0, 2));
    EXPECT_EQ(seeks.size(), 1u);  // a drag is no click
}

TEST(NotationPage, PageKeysArePedalActions) {
    LivePage page;
    ASSERT_TRUE(page.waitReady());
    QStringList pedals;
    page.controller.onPedal = [&](const QString& action) { pedals << action; };
    // Key events go to the window's focused item, so the web view must hold the focus before the
    // keys are sent.
    page.controller.host().item()->forceActiveFocus();
    QTest::mouseClick(&page.window, Qt::LeftButton, {}, QPoint(500, 600));
    QTest::keyClick(&page.window, Qt::Key_PageDown);
    QTest::keyClick(&page.window, Qt::Key_PageUp);
    // The keys pass through the web page and come back as messages, so the test has to wait for
    // both before it compares their order.
    ASSERT_TRUE(waitUntil([&] { return pedals.size() == 2; }, kPageTimeout));
    EXPECT_EQ(pedals, QStringList({"playPause", "back"}));
}

TEST(NotationPage, AFailedLoadPostsAnErrorAndChangesNothingElse) {
    LivePage page;
    ASSERT_TRUE(page.waitReady());
    ASSERT_TRUE(page.load(fixtureBase64("tuxguitar.gp5")));

    // The spies are made after the good load, so their counts start at zero and cover the failing
    // loads alone.
    QSignalSpy tracks(&page.controller, &TabController::tracksChanged);
    QSignalSpy titles(&page.controller, &TabController::titleChanged);
    QSignalSpy errors(&page.controller, &TabController::errorMessageChanged);
    QByteArray noise(4096, Qt::Uninitialized);
    // A fixed formula keeps the noise the same on every run: the first bytes are 13 and 151, and
    // the pattern repeats after 251 bytes.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    // Each input fails in its own way: bytes of no known format, readable text in another
    // notation, a ZIP signature with no archive behind it, and a string that can't be decoded at
    // all. None contains an apostrophe, which would end the string literal that loadScript builds.
    const QString inputs[] = {
        QString::fromLatin1(noise.toBase64()),
        QString::fromLatin1(QByteArray("\\title \"Text\" . 0.6.4 | 3.6.4").toBase64()),  // alphaTex would load
        QString::fromLatin1(QByteArray("PK\x03\x04 no score in here").toBase64()),
        QStringLiteral("not base64!"),
    };
    for (const QString& input : inputs) {
        // Emptied for each input so that the wait below can't be satisfied by a signal left over
        // from the previous round.
        errors.clear();
        page.controller.run(loadScript(input));
        ASSERT_TRUE(waitUntil([&] { return errors.count() > 0; }, kPageTimeout)) << input.left(20).toStdString();
        EXPECT_EQ(page.controller.errorMessage(), "This file isn't a Guitar Pro tab.");
        // The next load clears the error; here the page only reports it.
        page.controller.receivePageMessage(R"({"type":"error"})");
    }
    EXPECT_EQ(tracks.count(), 0);
    EXPECT_EQ(titles.count(), 0);
    EXPECT_EQ(page.controller.title(), "Harmolade fixture");
    // The controller's title could be unchanged while the page had lost its score, so the page is
    // asked as well.
    EXPECT_EQ(page.eval("Melodrasco.forEditor.score.title"), "Harmolade fixture");
}

TEST(NotationPage, TextsFromTheFileStayText) {
    LivePage page;
    ASSERT_TRUE(page.waitReady());
    // A tab whose title and track name are markup, written by alphaTab inside the page.
    const QString markup = QStringLiteral("<img src=x onerror=window.injected=1>");
    // Builds the tab in the page: alphaTex text becomes a score, the score is exported as Guitar
    // Pro bytes, and btoa encodes them for loadBase64. The bytes are first turned into one
    // character each because btoa takes a string. The single argument fills both %1 markers, title
    // and track name.
    const QVariant base64 = page.eval(QStringLiteral(R"JS((function () {
        const settings = new alphaTab.Settings();
        const score = alphaTab.importer.ScoreLoader.loadAlphaTex('\\title "%1" \\track "%1" . 0.6.4', settings);
        const bytes = new alphaTab.exporter.Gp7Exporter().export(score, settings);
        let text = '';
        for (const b of bytes) text += String.fromCharCode(b);
        return btoa(text);
    })())JS").arg(QString(markup).replace(QLatin1Char('"'), QStringLiteral("\\\\\""))));
    // A failed or timed-out script yields an empty value, which would otherwise show up only as a
    // puzzling load failure.
    ASSERT_TRUE(base64.toString().size() > 100);
    ASSERT_TRUE(page.load(base64.toString()));
    EXPECT_EQ(page.controller.title(), markup);
    ASSERT_EQ(page.controller.tracks().size(), 1u);
    EXPECT_EQ(page.controller.tracks()[0].name, markup);
    // An image's error handler runs some time after the element is created. Without the pause the
    // checks below could pass before it had a chance to run.
    QTest::qWait(200);
    EXPECT_EQ(page.eval("document.querySelectorAll('img').length"), 0);
    EXPECT_EQ(page.eval("typeof window.injected"), "undefined");
}

TEST(NotationPage, StaysOnItsPageAndReadsNothingFromDisk) {
    LivePage page;
    ASSERT_TRUE(page.waitReady());
    // A global variable is lost when the document is replaced, so finding it later shows that the
    // page was not even reloaded at its own address.
    page.eval("window.kept = 'still here'");

    page.eval("location.href = 'file:///etc/hostname'");
    page.eval("location.href = 'https://example.invalid/'");
    // A file dropped on the view.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/etc/hostname")});
    // Qt expects a drag to enter a window before it is dropped there, so both events are sent, in
    // this order and at the same point.
    QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&page.window, &enter);
    QDropEvent drop(QPointF(500, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&page.window, &drop);
    // Navigation starts asynchronously, so the address is checked only after there was time for it
    // to change.
    QTest::qWait(1000);

    EXPECT_EQ(page.eval("location.href"), "qrc:/tabplayer/index.html");
    EXPECT_EQ(page.eval("window.kept"), "still here");
    // The request is synchronous, so the function can return the outcome directly: the length
    // read, or "refused" when open or send throws.
    EXPECT_EQ(page.eval(R"JS((function () {
        try {
            const request = new XMLHttpRequest();
            request.open('GET', 'file:///etc/hostname', false);
            request.send();
            return 'read ' + request.responseText.length;
        } catch (e) {
            return 'refused';
        }
    })())JS"), "refused");

    // Scheme and path both count: another qrc file is turned down, and so is the page's own path
    // under the file scheme.
    EXPECT_TRUE(WebPageHost::isPageAddress(QUrl("qrc:/tabplayer/index.html")));
    EXPECT_FALSE(WebPageHost::isPageAddress(QUrl("qrc:/Harmolade/Shell/LibraryWindow.qml")));
    EXPECT_FALSE(WebPageHost::isPageAddress(QUrl("file:///tabplayer/index.html")));
}

TEST(NotationPage, QueuedScriptsWaitWhileNoViewShowsThePage) {
    LivePage page;
    ASSERT_TRUE(page.waitReady());
    // Destroys only the view. The controller and its page host live on, which lets show() put the
    // same page back into the window.
    page.view.reset();  // the view leaves the window
    ASSERT_FALSE(page.controller.host().isInWindow());
    page.controller.run("window.delivered = 'yes'");
    EXPECT_EQ(page.controller.pendingScripts().size(), 1);
    page.controller.setTime(3.0);  // dropped

    page.show();  // a new view shows the same page
    // The queue is already empty when show() returns, without running the event loop in between.
    EXPECT_TRUE(page.controller.pendingScripts().isEmpty());
    EXPECT_EQ(page.eval("window.delivered"), "yes");
}

TEST(NotationPage, TheEditorsStyleAndScriptJoinThePageWhenBothArePresent) {
    test::TemporaryFolder folder;
    // The style holds whatever could break it on its way into the page: both kinds of quotes,
    // backslashes, line breaks and a closing style tag followed by markup. It must come back
    // character for character.
    const std::string style = "/* \"quoted\" and 'single' */\n.caret::after { content: \"\\\\\"; }\n</style><b>x</b>\n";
    test::writeFile(folder / "editor.css", style);
    test::writeFile(folder / "editor.js", "window.editorSaw = typeof Melodrasco;\n");

    WebPageHost::Options both;
    both.editorScript = QString::fromStdString((folder / "editor.js").string());
    both.editorStyle = QString::fromStdString((folder / "editor.css").string());
    LivePage withEditor(both);
    WebPageHost::Options scriptOnly = both;
    // The script's path stays valid and only the style is missing, so the last check shows that
    // the script is left out as well.
    scriptOnly.editorStyle = QString::fromStdString((folder / "missing.css").string());
    LivePage withoutStyle(scriptOnly);
    ASSERT_TRUE(withEditor.waitReady());
    ASSERT_TRUE(withoutStyle.waitReady());

    EXPECT_EQ(withEditor.eval("window.editorSaw"), "object");  // after the page's own scripts
    // The page may hold other style elements, so the editor's is found by a word that occurs in
    // its text.
    EXPECT_EQ(withEditor.eval("[...document.querySelectorAll('style')].map((s) => s.textContent)"
                              ".find((t) => t.includes('quoted'))"),
              QString::fromStdString(style));
    EXPECT_EQ(withoutStyle.eval("typeof window.editorSaw"), "undefined");
}

}  // namespace
}  // namespace harmolade
