// The practice sheet's view and the progress ring, loaded offscreen the way the song screen's side
// panel shows them.

#include <cstdlib>
#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/practice/PracticeSheet.h"
#include "tests/app/practice/TrickySections.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/OutsideText.h"
#include "tests/support/QmlFileViewTest.h"
#include "tests/support/QmlTestWindows.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using harmolade::test::section;
using harmolade::test::allItems;

namespace {

// Drives the practice sheet's QML view and the progress ring offscreen and checks what they show
// and report. Most tests fill a PracticeSheet with a song, load the view bound to that sheet, find
// items by object name and compare their text, number or position. Data goes one way: a song set
// on the sheet appears in the view, while buttons and swipes come back only as signals of the
// sheet, which leaves the song as it was. Changes made after loading need the event loop to run
// before they can be checked, so tests settle or wait first.
constexpr int kPanelWidth = 320;



// One open and one resolved section, 4 of 10 bars played: the ring at 40 %.
Song sampleSong() {
    Song s;
    s.id = Uuid::random();
    s.title = "Sample";
    s.barCount = 10;
    // Five bars are listed, yet the tests expect 40 % of ten. Bar 6 is the one that also lies in
    // the open section 6 to 7 below, so adding or resolving sections here can change the expected
    // percentage.
    s.playedBars = std::set<std::int64_t>{0, 1, 2, 3, 6};
    // The order matters to the tests: index 0 is the resolved section and the last one is open.
    // One test removes the open section with pop_back, another reads both by index.
    s.trickySections = {section(0, 1, Date::fromUnix(1704456000)),
                        section(6, 7, std::nullopt, 3, 0.625F, "Chorus")};
    return s;
}

// The practice view at the side panel's width, bound to `sheet`.
class PracticeViewTest : public test::QmlFileViewTest {
protected:
    QQuickItem* show(PracticeSheet& sheet) {
        return showView(QUrl(QStringLiteral("qrc:/Harmolade/Practice/PracticeView.qml")),
                        {{QStringLiteral("sheet"), QVariant::fromValue(&sheet)}}, kPanelWidth, 560);
    }
};

// Runs the event loop in rounds of at most 10 ms until the condition holds or the time is up, so
// that animations can advance meanwhile.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition that came true in the last round before the
    // timeout still counts.
    return condition();
}

}  // namespace

// Tricky-section names come from the user and from song files others made: open and resolved rows show
// them as written, and a picture they name is never fetched.
TEST_F(PracticeViewTest, SectionNamesShowAsWritten) {
    test::FakeHttpServer server;
    const QString markup = test::fetchingMarkup(server);
    PracticeSheet sheet;
    Song s = sampleSong();
    // Here the first section is open and the second resolved, the reverse of sampleSong, and both
    // carry the markup as their name, so each kind of row is tested with it.
    s.trickySections = {section(0, 1, std::nullopt, 0, std::nullopt, markup.toStdString()),
                        section(6, 7, Date::fromUnix(1704456000), 3, 0.625F, markup.toStdString())};
    sheet.setSong(s);
    QQuickItem* root = show(sheet);
    ASSERT_NE(root, nullptr);
    settle();
    const test::ShownText shown = test::shownText(root, markup);
    EXPECT_EQ(shown.asWritten, 2) << "one open and one resolved row";
    EXPECT_TRUE(shown.asMarkup.isEmpty()) << shown.asMarkup.join('\n').toStdString();
    // A fetch would reach the server some time after the row is shown. Without this wait the count
    // below could be zero merely because it was read too early.
    test::spinEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(PracticeViewTest, ShowsTheSheetWithinThePanel) {
    PracticeSheet sheet;
    Song s = sampleSong();
    // Long names must not push anything past the panel's edge.
    s.trickySections->push_back(section(12, 14, std::nullopt, 2, 0.5F, std::string(80, 'W')));
    sheet.setSong(s);
    QQuickItem* root = show(sheet);
    ASSERT_NE(root, nullptr);

    // The section from sampleSong and the long-named one added above, neither with a resolved
    // date.
    EXPECT_EQ(named(root, "openRow").size(), 2);
    EXPECT_EQ(named(root, "resolvedRow").size(), 1);
    EXPECT_EQ(named(root, "trickyHeader").size(), 1);
    EXPECT_EQ(named(root, "trickyFooter").size(), 1);
    EXPECT_EQ(named(root, "gotItHeader").size(), 1);
    EXPECT_TRUE(named(root, "emptyRow").isEmpty());
    EXPECT_EQ(named(root, "percent").front()->property("text").toString(), "40%");
    EXPECT_EQ(named(root, "headline").front()->property("text").toString(), "40% learned");

    // Every text stays inside the panel and within its own box.
    for (QQuickItem* item : allItems(root)) {
        // Hidden texts are left out, as they may have any geometry.
        if (!item->isVisible() || !item->inherits("QQuickText")) continue;
        // Maps the item's own box into the root's coordinates, so that texts nested at any depth
        // are measured against the same panel edges.
        const QRectF box = item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
        const QString text = item->property("text").toString();
        EXPECT_GE(box.left(), 0) << text.toStdString();
        EXPECT_LE(box.right(), kPanelWidth + 0.5) << text.toStdString();
        // contentWidth is the width of the text as laid out. If it exceeds the item's width, the
        // text spills out of its box even where the box itself fits the panel. The half pixel
        // allows for rounding.
        EXPECT_LE(item->property("contentWidth").toDouble(), item->width() + 0.5) << text.toStdString();
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();

    // Runs only when the variable names a folder. The plain sample replaces the song with the long
    // name before the picture is taken.
    if (const char* dir = std::getenv("HARMOLADE_SCREENSHOT_DIR")) {
        sheet.setSong(sampleSong());
        settle();
        // The ring eases towards its value, so the picture waits until it has arrived at 0.4 and
        // does not catch it halfway.
        ASSERT_TRUE(waitFor([&] { return named(root, "ring").front()->property("drawnFraction").toDouble() == 0.4; }));
        view_->grabWindow().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("practice-sheet.png")));
    }
}

TEST_F(PracticeViewTest, WithoutOpenSectionsShowsTheHintInstead) {
    PracticeSheet sheet;
    Song s = sampleSong();
    // Removes the open section and keeps the resolved one, so the hint and the resolved row must
    // appear together.
    s.trickySections->pop_back();
    sheet.setSong(s);
    QQuickItem* root = show(sheet);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(named(root, "openRow").isEmpty());
    EXPECT_TRUE(named(root, "trickyHeader").isEmpty());
    EXPECT_TRUE(named(root, "trickyFooter").isEmpty());
    EXPECT_EQ(named(root, "emptyRow").size(), 1);
    EXPECT_EQ(named(root, "resolvedRow").size(), 1);

    // No list of sections at all, set while the view is already showing, so rows on screen have to
    // go away and not just fail to appear.
    s.trickySections.reset();
    sheet.setSong(s);
    settle();
    EXPECT_TRUE(named(root, "resolvedRow").isEmpty());
    EXPECT_TRUE(named(root, "gotItHeader").isEmpty());
    EXPECT_EQ(named(root, "emptyRow").size(), 1);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

TEST_F(PracticeViewTest, RowControlsReportToTheSheet) {
    PracticeSheet sheet;
    const Song s = sampleSong();
    sheet.setSong(s);
    QQuickItem* root = show(sheet);
    ASSERT_NE(root, nullptr);
    const TrickySection resolved = (*s.trickySections)[0];
    const TrickySection open = (*s.trickySections)[1];

    std::vector<std::pair<std::string, Uuid>> reported;
    QObject::connect(&sheet, &PracticeSheet::loop, [&](const TrickySection& t) { reported.emplace_back("loop", t.id); });
    QObject::connect(&sheet, &PracticeSheet::gotIt, [&](const TrickySection& t) { reported.emplace_back("gotIt", t.id); });
    QObject::connect(&sheet, &PracticeSheet::deleteSection,
                     [&](const TrickySection& t) { reported.emplace_back("delete", t.id); });

    // One button of each kind for two rows: the resolved row offers neither, and the clicks below
    // therefore belong to the open section.
    ASSERT_EQ(named(root, "loopButton").size(), 1);
    ASSERT_EQ(named(root, "gotItButton").size(), 1);
    // Emits the button's signal directly, so the test does not depend on where the button lies.
    QMetaObject::invokeMethod(named(root, "loopButton").front(), "clicked");
    QMetaObject::invokeMethod(named(root, "gotItButton").front(), "clicked");
    // A full swipe on either kind of row deletes it.
    for (const char* row : {"openRow", "resolvedRow"}) {
        ASSERT_EQ(named(root, row).size(), 1) << row;
        QObject* swipe = named(root, row).front()->property("swipe").value<QObject*>();
        ASSERT_NE(swipe, nullptr);
        QMetaObject::invokeMethod(swipe, "completed");
    }
    settle();

    // The order is that of the calls above: loop, got it, then the swipes on the open and the
    // resolved row.
    const std::vector<std::pair<std::string, Uuid>> expected = {
        {"loop", open.id}, {"gotIt", open.id}, {"delete", open.id}, {"delete", resolved.id}};
    EXPECT_EQ(reported, expected);
    // The sheet only passes requests on. Even after "delete" its song is unchanged and the open
    // row remains, since acting on the signal is left to whoever listens.
    EXPECT_EQ(sheet.song(), s);
    EXPECT_EQ(named(root, "openRow").size(), 1);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

TEST_F(PracticeViewTest, RingClampsAndEasesToNewValues) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Harmolade/Practice/ProgressRing.qml")));
    // Declared after the engine and the component, so the ring is destroyed before them.
    std::unique_ptr<QObject> ring(component.createWithInitialProperties({{"fraction", 0.3}}));
    ASSERT_NE(ring, nullptr) << component.errorString().toStdString();
    // The first value is drawn at once; only later changes are eased.
    EXPECT_EQ(ring->property("drawnFraction").toDouble(), 0.3);

    ring->setProperty("fraction", 0.6);
    // Read before the event loop runs again, so the animation has had no chance to finish.
    const double justAfter = ring->property("drawnFraction").toDouble();
    EXPECT_LT(justAfter, 0.6);  // not there at once
    EXPECT_TRUE(waitFor([&] { return ring->property("drawnFraction").toDouble() == 0.6; }));

    // Values outside 0 to 1 are clamped in what is drawn: -0.2 ends at 0 and 1.5 at 1. Both are
    // waited for, as the ring eases to them too.
    ring->setProperty("fraction", -0.2);
    EXPECT_TRUE(waitFor([&] { return ring->property("drawnFraction").toDouble() == 0.0; }));
    ring->setProperty("fraction", 1.5);
    EXPECT_TRUE(waitFor([&] { return ring->property("drawnFraction").toDouble() == 1.0; }));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}
