// The player panel on the song screen (real player on the offline output, six stems, a fake page):
// which of its items show, the mix, the position bar and the time readout, the mute-your-part
// button, the preparation status and the stems note, a failed load of the player, and that a clock
// tick reaches only what follows the clock. The views load offscreen without a word from QML.

#include <cmath>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/TabController.h"
#include "app/playback/PlaybackClock.h"
#include "app/playback/StemPlayer.h"
#include "app/playback/engine/StemNode.h"
#include "app/preparation/SongPreparer.h"
#include "app/song/SongSettings.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/transport/PlayerPanelModel.h"
#include "app/song/transport/PlayerPreparation.h"
#include "app/song/transport/ScrubberModel.h"
#include "app/song/transport/SongTransport.h"
#include "core/WholeFile.h"
#include "tests/app/song/TransportHost.h"
#include "tests/app/song/TransportScene.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using test::TransportHost;

// The items drawn under an item with this object name (Qt Quick's item tree: a repeater's items are
// not the object children of what they are drawn in).
void collectNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& into) {
    // Goes depth first and adds a match before looking inside it, so the result is in drawing-tree
    // order and may hold a match nested in another. The starting item itself is never tested
    // against the name.
    for (auto* child : item->childItems()) {
        if (child->objectName() == name) into << child;
        collectNamed(child, name, into);
    }
}
QList<QQuickItem*> allUnder(QQuickItem& item, const char* name) {
    QList<QQuickItem*> found;
    collectNamed(&item, QString::fromLatin1(name), found);
    return found;
}
// Gives the first match whether or not it is visible, and null when there is none. Where several
// rows hold an item of the same name, the caller has to narrow the search to one row or go through
// allUnder().
QQuickItem* under(QQuickItem& item, const char* name) {
    const auto found = allUnder(item, name);
    return found.isEmpty() ? nullptr : found.first();
}

const std::vector<std::string> kSixStems = {"vocals", "guitar", "piano", "other", "bass", "drums"};

// Each test opens a song on the real screen, optionally sets state on the models, then calls
// showPanel() to load the views. item(), shown() and everything else that goes through the host
// need showPanel() first; the model accessors need only an open song.
class PlayerPanelTest : public ::testing::Test {
protected:
    // Kept apart from showPanel() so that a test can change the transport or the settings between
    // the two and check that the views come up in that state.
    SongScreen& openSong(const std::function<void(Song&)>& adjust = {}, const std::vector<std::string>& stems = kSixStems) {
        song = scene.addLongSong(adjust, stems);
        screen = scene.open(song.id);
        return *screen;
    }
    // The default width of 1000 lies in the range where the mix has two columns (900 to 1399) and
    // where the transport row still takes its full form.
    void showPanel(int width = 1000, int height = 560) {
        host = std::make_unique<TransportHost>(*screen, TransportHost::kPlayerPanelHost, width, height);
    }
    // The views go first, while the screen they show still exists, and the warnings are read only
    // afterwards, so a QML message raised during the views' destruction fails the test too.
    void TearDown() override {
        host.reset();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    }

    SongTransport& transport() { return *screen->transport(); }
    PlayerPanelModel& panel() { return *transport().panel(); }
    PlayerPreparation& preparation() { return *transport().preparation(); }
    StemPlayer& player() { return *screen->player(); }
    // A missing item is recorded as a failure and the root is returned in its place, so the test
    // runs on without a null reference. Later failures about the same name may then only be
    // describing the root.
    QQuickItem& item(const char* name) {
        auto* found = under(host->root(), name);
        if (!found) ADD_FAILURE() << "no item " << name;
        return found ? *found : host->root();
    }
    // Qt Quick reports the effective visibility here, so an item inside a hidden parent counts as
    // not shown. An item that doesn't exist fails the test rather than passing as hidden.
    bool shown(const char* name) { return item(name).isVisible(); }
    // For an unknown stem the map is empty, and its values then read as false, zero or an empty
    // text. An expectation of such a value would also hold for a row that isn't there.
    QVariantMap row(const QString& stem) {
        for (const QVariant& entry : panel().mixRows())
            if (entry.toMap().value("name") == stem) return entry.toMap();
        return {};
    }
    // Reads the volume from the audio node, not from the player's own table, so it shows whether a
    // change reached the sound. The -1 for an unknown stem equals no volume the tests expect.
    float nodeVolume(const std::string& stem) {
        for (const auto& s : player().stems())
            if (s.id == stem) return s.node->volume();
        return -1;
    }
    // The order of these members matters: they are destroyed from the last to the first, so the
    // host goes before the screen it shows, the screen before the scene that opened it, and the
    // warnings are collected until the end.
    test::CollectedWarnings warnings;
    test::TransportScene scene;
    Song song;
    std::unique_ptr<SongScreen> screen;
    std::unique_ptr<TransportHost> host;
};

// ---- the items and the mix ----

TEST_F(PlayerPanelTest, WhileTheStemsAreMadeOnlyTheNoteExplainsWhyMutingWaits) {
    openSong([](Song& s) { s.stemsReady = false; });
    // The mix is asked for on purpose: the grid and the picker must stay hidden because there are
    // no stems yet, not because the mix is closed.
    transport().setShowingMix(true);
    showPanel();
    EXPECT_TRUE(screen->playsOriginalOnly());
    EXPECT_TRUE(panel().showsProgressNote());
    EXPECT_FALSE(panel().showsPicker());
    EXPECT_FALSE(panel().showsGrid());
    EXPECT_FALSE(panel().showsMutePart());
    EXPECT_TRUE(shown("stemsProgressNote"));
    EXPECT_FALSE(shown("originalPicker"));
    EXPECT_FALSE(shown("mixGrid"));
    EXPECT_FALSE(shown("mutePart"));
}

TEST_F(PlayerPanelTest, OriginalSetsTheMixAsideAndStemsBringItBack) {
    openSong();
    showPanel();
    // The choice between the original and the stems belongs to the mix and appears only once that
    // is opened.
    EXPECT_FALSE(shown("originalPicker"));
    TransportHost::click(item("mixButton"));
    EXPECT_TRUE(transport().showingMix());
    EXPECT_TRUE(shown("originalPicker"));
    EXPECT_TRUE(shown("mixGrid"));
    EXPECT_TRUE(shown("mutePart"));
    EXPECT_FALSE(shown("stemsProgressNote"));
    EXPECT_EQ(allUnder(item("mixGrid"), "stemRow").size(), 6);

    // One change of each kind, each on a different stem, so that the rows can show below that
    // mute, solo and volume all outlive the switch to the original and back.
    transport().toggleMute("bass");
    transport().toggleSolo("drums");
    panel().setVolume("guitar", 0.5);

    TransportHost::click(item("originalSegment"));
    EXPECT_TRUE(transport().preferOriginal());
    // Choosing the original makes the player hold that one recording in place of the six stems, so
    // the mix has to be remembered outside the loaded stems.
    EXPECT_EQ(player().stemNames(), std::vector<std::string>{"original"});
    EXPECT_TRUE(shown("originalPicker"));
    EXPECT_FALSE(shown("mixGrid"));
    EXPECT_FALSE(shown("mutePart"));

    TransportHost::click(item("stemsSegment"));
    EXPECT_FALSE(transport().preferOriginal());
    EXPECT_TRUE(shown("mixGrid"));
    EXPECT_TRUE(shown("mutePart"));
    EXPECT_TRUE(row("bass").value("muted").toBool());
    // The names say what a press would do next, so a muted stem offers "Unmute" and a soloed one
    // "Stop soloing".
    EXPECT_EQ(row("bass").value("muteName").toString(), "Unmute Bass");
    EXPECT_TRUE(row("drums").value("soloed").toBool());
    EXPECT_EQ(row("drums").value("soloName").toString(), "Stop soloing Drums");
    EXPECT_DOUBLE_EQ(row("guitar").value("volume").toDouble(), 0.5);
    EXPECT_EQ(row("piano").value("volumeName").toString(), "Piano volume");
    EXPECT_EQ(row("other").value("label").toString(), "Other");
}

TEST_F(PlayerPanelTest, AVolumeSliderSetsOnlyItsStem) {
    openSong();
    transport().setShowingMix(true);
    showPanel();
    QQuickItem* bassSlider = nullptr;
    // The six rows are built alike and their sliders share one object name, so the bass slider is
    // found through its row's stem property.
    for (auto* stemRow : allUnder(item("mixGrid"), "stemRow"))
        if (stemRow->property("stem").toString() == "bass") bassSlider = under(*stemRow, "stemVolume");
    ASSERT_NE(bassSlider, nullptr);
    // Setting the value from code is not a user's drag, so the signal a drag would send is raised
    // by hand. The value must be set first, since it is what the handler has to pass on.
    bassSlider->setProperty("value", 1.5);
    QMetaObject::invokeMethod(bassSlider, "moved");
    EXPECT_FLOAT_EQ(player().volumes().at("bass"), 1.5f);
    EXPECT_FLOAT_EQ(nodeVolume("bass"), 1.5f);
    EXPECT_FLOAT_EQ(nodeVolume("drums"), 1.0f);
    EXPECT_FLOAT_EQ(nodeVolume("vocals"), 1.0f);
    // Beyond the slider's range, or not a number: clamped, or left alone.
    panel().setVolume("bass", 7);
    EXPECT_FLOAT_EQ(player().volumes().at("bass"), 1.5f);
    panel().setVolume("bass", std::nan(""));
    EXPECT_FLOAT_EQ(player().volumes().at("bass"), 1.5f);
}

TEST_F(PlayerPanelTest, TheGridHasOneTwoOrThreeColumnsByThePanelsWidth) {
    // The limits belong to the wider layout: 899 still gives one column and 900 two, 1399 gives
    // two and 1400 three. A width of zero, as before any layout, gives one column and not none.
    for (const auto& [width, columns] : {std::pair{0.0, 1}, {899.0, 1}, {900.0, 2}, {1399.0, 2}, {1400.0, 3}}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(PlayerPanelModel::gridColumns(width), columns);
    }
    openSong();
    transport().setShowingMix(true);
    showPanel(899);
    // The grid goes by the panel's whole width, with no margin taken off, which is why the same
    // limits can be tried below by resizing the host.
    EXPECT_EQ(transport().mixWidth(), 899);
    EXPECT_EQ(item("mixGrid").property("columns").toInt(), 1);
    host->resize(900, 560);
    EXPECT_EQ(item("mixGrid").property("columns").toInt(), 2);
    host->resize(1400, 560);
    EXPECT_EQ(item("mixGrid").property("columns").toInt(), 3);
}

TEST_F(PlayerPanelTest, CollapsingKeepsTheEssentialsAndTheCompactBar) {
    openSong();
    transport().setShowingMix(true);
    showPanel();
    // What the panel adds around its controls, whatever their own height is: 20 when open and 12
    // when collapsed. The difference is taken so that a change in the controls' height doesn't
    // disturb the check.
    const double openHeight = item("panel").implicitHeight() - item("playerControls").implicitHeight();
    EXPECT_EQ(openHeight, 20);
    EXPECT_TRUE(shown("positionBar"));
    EXPECT_FALSE(shown("compactPositionBar"));

    TransportHost::click(item("collapseButton"));
    EXPECT_TRUE(screen->playerControlsCollapsed());
    EXPECT_EQ(item("panel").implicitHeight() - item("playerControls").implicitHeight(), 12);
    EXPECT_TRUE(shown("compactPositionBar"));
    EXPECT_FALSE(shown("positionBar"));
    EXPECT_FALSE(shown("mixGrid"));
    EXPECT_FALSE(shown("originalPicker"));
    // These items stay in the tree while hidden; item() would report a failure if collapsing
    // removed them.
    for (const char* hidden : {"timeReadout", "rowPitch", "rowLoop", "rowClicks", "songLength"}) {
        SCOPED_TRACE(hidden);
        EXPECT_FALSE(shown(hidden));
    }
    EXPECT_TRUE(shown("mutePart"));
    EXPECT_TRUE(shown("playButton"));
    EXPECT_EQ(panel().look().value("collapseName").toString(), "Show controls");
    // The mix is still switched on in the transport, but the collapsed panel doesn't show it, so
    // the button offers to open it instead of to hide it.
    EXPECT_EQ(panel().look().value("mixName").toString(), "Mix");
    // The compact bar shows and never seeks.
    auto* compactScrubber = under(item("compactPositionBar"), "compactScrubber");
    ASSERT_NE(compactScrubber, nullptr);
    EXPECT_EQ(compactScrubber->height(), 7);
    EXPECT_FALSE(under(*compactScrubber, "thumb")->isVisible());

    // The mix button expands and always opens the mix.
    TransportHost::click(item("mixButton"));
    EXPECT_FALSE(screen->playerControlsCollapsed());
    EXPECT_TRUE(transport().showingMix());
    EXPECT_EQ(panel().look().value("mixName").toString(), "Hide mix");
}

TEST_F(PlayerPanelTest, ANarrowRowTakesTheCompactControlsAndTheSpeakerAlone) {
    openSong();
    showPanel(1000);
    auto& row = item("transportRow");
    // The row holds its controls in three forms and chosen is the index of the one in use: 0 is
    // the full row, 1 the compact row and 2 the narrow row.
    EXPECT_EQ(row.property("chosen").toInt(), 0);
    EXPECT_TRUE(shown("mutePart"));
    EXPECT_TRUE(under(item("mutePart"), "mutePartFull")->isVisible());

    // Room for the compact row but not the full one.
    const int besideRow = 1000 - static_cast<int>(row.width());
    host->resize(static_cast<int>(std::ceil(item("compactRow").implicitWidth())) + besideRow, 560);
    EXPECT_EQ(row.property("chosen").toInt(), 1);
    EXPECT_TRUE(shown("compactMutePart"));
    EXPECT_TRUE(shown("compactRowPitch"));
    auto& mute = item("compactMutePart");
    EXPECT_FALSE(under(mute, "mutePartFull")->isVisible());
    EXPECT_TRUE(under(mute, "mutePartSpeaker")->isVisible());
}

// Narrower still (a 900-point window's song column): the speed drops its symbol, the sync control
// shows its symbol alone, and the row fits the panel, its last control inside it.
TEST_F(PlayerPanelTest, TheNarrowestRowDropsTheSpeedSymbolAndFits) {
    openSong();
    showPanel(1000);
    auto& row = item("transportRow");
    host->resize(560, 560);
    EXPECT_EQ(row.property("chosen").toInt(), 2);
    auto& narrow = item("narrowRow");
    // Being chosen is not enough, as the last form might be taken simply because no other is left:
    // its natural width must really fit the room.
    EXPECT_LE(narrow.implicitWidth(), row.width());
    QQuickItem* speed = nullptr;
    for (QQuickItem* candidate : narrow.findChildren<QQuickItem*>(QStringLiteral("speedShort")))
        speed = candidate;
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(speed->isVisible());
    EXPECT_FALSE(narrow.findChild<QQuickItem*>(QStringLiteral("speedFull"))->isVisible());
    QQuickItem* shownMix = narrow.findChild<QQuickItem*>(QStringLiteral("mixButton"));
    ASSERT_NE(shownMix, nullptr);
    // The button's right edge, in the row's own coordinates so that it can be held against the
    // row's width. Half a pixel is allowed for fractional positions.
    const QPointF mixEnd = shownMix->mapToItem(&row, QPointF(shownMix->width(), 0));
    EXPECT_LE(mixEnd.x(), row.width() + 0.5);
}

TEST_F(PlayerPanelTest, APanelShownAgainIsLaidOutForWhatChangedMeanwhile) {
    openSong();
    showPanel();
    auto& panelItem = item("panel");
    // The events are run after hiding, so the panel has settled as hidden before anything changes.
    // The changes then all arrive while it is invisible, and the checks after showing it again
    // would find items left at stale positions.
    panelItem.setVisible(false);
    test::spinEvents(std::chrono::milliseconds(20));
    // Changes while hidden, as while a song waits for its recording.
    transport().setShowingMix(true);
    screen->settings().setListenThenPlay(true);
    host->resize(1200, 560);
    panelItem.setVisible(true);
    test::spinEvents(std::chrono::milliseconds(20));
    // Both helpers measure in the panel's coordinates, since the items compared have different
    // parents and their own y values would not be comparable.
    const auto bottomOf = [&](const char* name) {
        auto& it = item(name);
        return it.mapToItem(&panelItem, QPointF(0, it.height())).y();
    };
    const auto topOf = [&](const char* name) { return item(name).mapToItem(&panelItem, QPointF(0, 0)).y(); };
    // From top to bottom: picker, grid, position bar, transport row, each ending before the next
    // begins.
    EXPECT_LE(bottomOf("originalPicker"), topOf("mixGrid"));
    EXPECT_LE(bottomOf("mixGrid"), topOf("positionBar"));
    EXPECT_LE(bottomOf("positionBar"), topOf("transportRow"));
    // The host went from 1000 to 1200 wide while the panel was hidden, and both widths call for
    // two columns.
    EXPECT_EQ(item("mixGrid").property("columns").toInt(), 2);
    const auto rows = allUnder(item("mixGrid"), "stemRow");
    ASSERT_EQ(rows.size(), 6);
    for (auto* stemRow : rows) {
        auto* solo = under(*stemRow, "stemSolo");
        auto* volume = under(*stemRow, "stemVolume");
        // A row that was never laid out would have its parts on top of each other or without
        // width, so the solo button must lie clearly to the right of the slider's start and the
        // slider must have a real width.
        EXPECT_GT(solo->x(), volume->x() + 10) << stemRow->property("stem").toString().toStdString();
        EXPECT_GT(volume->width(), 10);
    }
    EXPECT_LT(item("collapseButton").mapToItem(&panelItem, QPointF(0, 0)).x(),
              item("mutePart").mapToItem(&panelItem, QPointF(0, 0)).x());
}

// ---- the position bar and the readout ----

TEST_F(PlayerPanelTest, DraggingTheBarShowsTheDraggedTimeAndSeeksOnRelease) {
    openSong();
    showPanel();
    auto* scrubber = under(item("positionBar"), "scrubber");
    ASSERT_NE(scrubber, nullptr);
    EXPECT_EQ(scrubber->height(), 30);
    // The readout shows the time alone before the tab's sections are known.
    EXPECT_EQ(panel().readout(5).value("text").toString(), "0:05");

    // Loaded only now, so that the readout above could be seen without a section. From here on it
    // names the section and the bar as well.
    scene.loadTabWithSections();
    ASSERT_EQ(screen->songPractice()->sectionSpans().size(), 2U);
    ASSERT_EQ(player().duration(), test::TransportScene::kLongSeconds);
    const QPointF origin = scrubber->mapToScene(QPointF(0, 0));
    // The track is inset by 10 at each end of the scrubber. A time maps to 10 + track × seconds /
    // length, so 5 s of the 50 s song lies a tenth of the way along. Rounding to whole pixels is
    // why the times below are compared within 0.1 s.
    const double track = scrubber->width() - 20;
    const auto at = [&](double seconds) {
        return (origin + QPointF(10 + track * seconds / test::TransportScene::kLongSeconds, 13)).toPoint();
    };
    QTest::mousePress(scrubber->window(), Qt::LeftButton, {}, at(10));
    // The press alone starts the drag, at the time under the pointer and before any movement.
    ASSERT_TRUE(transport().scrubbing());
    EXPECT_NEAR(*transport().scrubbing(), 10, 0.1);
    QTest::mouseMove(scrubber->window(), at(5));
    test::spinEvents(std::chrono::milliseconds(20));
    ASSERT_TRUE(transport().scrubbing());
    EXPECT_NEAR(*transport().scrubbing(), 5, 0.1);
    // Playback is not touched until the user lets go; the readout and the bar show the dragged time.
    EXPECT_EQ(player().currentTime(), 0);
    auto& readout = item("timeReadout");
    EXPECT_EQ(under(readout, "readoutTime")->property("text").toString(), "0:05");
    EXPECT_EQ(under(readout, "readoutSection")->property("text").toString(), "Verse");
    EXPECT_EQ(under(readout, "readoutBar")->property("text").toString(), ", bar 3");
    // During a drag the bar takes its time from the drag, not from the player, which still stands
    // at 0.
    EXPECT_EQ(scrubber->property("time").toDouble(), *transport().scrubbing());

    QTest::mouseRelease(scrubber->window(), Qt::LeftButton, {}, at(5));
    test::spinEvents(std::chrono::milliseconds(20));
    // The drag's time is cleared on release. If it stayed set, the bar and the readout would go on
    // showing it instead of the playback.
    EXPECT_FALSE(transport().scrubbing());
    EXPECT_NEAR(player().currentTime(), 5, 0.1);

    // A click without movement seeks: past the track's end, to the end; left of it, to the start.
    QTest::mouseClick(scrubber->window(), Qt::LeftButton, {}, (origin + QPointF(scrubber->width() - 2, 13)).toPoint());
    test::spinEvents(std::chrono::milliseconds(20));
    EXPECT_NEAR(player().currentTime(), 50, 0.01);
    QTest::mouseClick(scrubber->window(), Qt::LeftButton, {}, (origin + QPointF(2, 13)).toPoint());
    test::spinEvents(std::chrono::milliseconds(20));
    EXPECT_NEAR(player().currentTime(), 0, 0.01);
    EXPECT_FALSE(transport().scrubbing());
}

// However narrow the row, the readout keeps the time and the bar whole, inside its room: the section's
// name gives way first, elided, or gone with its comma. Which row each width takes is the row's own
// business; the narrowest width takes the narrowest row.
TEST_F(PlayerPanelTest, TheReadoutKeepsTheTimeAndTheBarWholeInEveryRow) {
    openSong();
    showPanel(1000);
    scene.loadTabWithSections();
    player().seek(5.2);  // 0:05 in the verse, bar 3
    test::spinEvents(std::chrono::milliseconds(20));
    // Proves that the list of widths really reaches the narrowest row. Without it the test could
    // pass after a layout change while no longer covering the tightest case.
    bool narrowestSeen = false;
    for (const int width : {1000, 820, 700, 620, 560, 520}) {
        SCOPED_TRACE(width);
        host->resize(width, 560);
        test::spinEvents(std::chrono::milliseconds(50));
        QQuickItem* readout = nullptr;
        // Each form of the row has a readout of its own, so the visible one is looked for; under()
        // could return one in a hidden row.
        for (QQuickItem* candidate : allUnder(host->root(), "timeReadout"))
            if (candidate->isVisible()) readout = candidate;
        ASSERT_NE(readout, nullptr);
        for (QQuickItem* row : allUnder(host->root(), "narrowRow")) narrowestSeen = narrowestSeen || row->isVisible();
        const auto right = [&](QQuickItem& label) { return label.mapToItem(readout, QPointF(label.width(), 0)).x(); };
        QQuickItem& time = *under(*readout, "readoutTime");
        QQuickItem& section = *under(*readout, "readoutSection");
        QQuickItem& bar = *under(*readout, "readoutBar");
        EXPECT_EQ(time.property("text").toString(), "0:05");
        const QString barText = bar.property("text").toString();
        // The comma belongs to the bar's label and only makes sense after a section name, so it
        // has to go when the name does.
        EXPECT_EQ(barText, section.isVisible() ? ", bar 3" : "bar 3");
        // Whole: drawn at its full width, and inside the readout's room.
        EXPECT_GE(bar.width(), bar.implicitWidth());
        EXPECT_LE(right(bar), readout->width() + 0.5) << "the bar is cut at a readout " << readout->width() << " wide";
        EXPECT_LE(right(time), readout->width() + 0.5);
        if (section.isVisible()) {
            // The name must end where the bar begins. It may be narrower than its text only if it
            // is elided, which the truncated property reports.
            EXPECT_LE(right(section), bar.mapToItem(readout, QPointF(0, 0)).x() + 0.5);
            EXPECT_TRUE(section.width() >= section.implicitWidth() || section.property("truncated").toBool())
                << "the section's name is cut without an ellipsis";
        }
    }
    EXPECT_TRUE(narrowestSeen) << "no width took the narrowest row";
}

TEST_F(PlayerPanelTest, TheBarDrawsTheMarksOfTheSong) {
    openSong([](Song& s) {
        s.trickySections = std::vector<TrickySection>{{Uuid::random(), 1, 1, std::nullopt, Date{}, std::nullopt, 0, std::nullopt}};
    });
    // Set before the views exist, while the sections and the loop come after, so the bar has to
    // pick up marks that were there first as well as ones that arrive later.
    screen->tab()->setTimeMap(TabTimeMap({SyncPoint::make(10, 10.5, 5, true), SyncPoint::make(20, 20.5)}, 0.5));
    showPanel();
    scene.loadTabWithSections();
    // Bars are counted from 0 here, so this loops the third bar alone.
    transport().loopBars(2, 2);
    test::spinEvents(std::chrono::milliseconds(20));
    auto* scrubber = under(item("positionBar"), "scrubber");
    ASSERT_NE(scrubber, nullptr);
    const auto* model = scrubber->property("model").value<ScrubberModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(allUnder(*scrubber, "tricky").size(), 1);
    // The intro starts at the beginning: only the verse gets a notch.
    EXPECT_EQ(allUnder(*scrubber, "notch").size(), 1);
    EXPECT_TRUE(under(*scrubber, "loopBox")->isVisible());
    const auto syncPoints = model->syncShapes();
    ASSERT_EQ(syncPoints.size(), 2);
    EXPECT_EQ(syncPoints[0].toMap().value("width").toDouble(), 2);
    EXPECT_DOUBLE_EQ(syncPoints[0].toMap().value("opacity").toDouble(), 0.35);
    EXPECT_EQ(syncPoints[1].toMap().value("height").toDouble(), 7);
    // The loop starts playback at its start.
    EXPECT_EQ(model->accessibleValue(), "0:03 of 0:50");

    // Accessibility adjustments seek 5 s, within the song.
    transport().clearLoop();
    player().seek(48);
    test::spinEvents(std::chrono::milliseconds(20));
    // One step up from 48 s would be 53 s and stops at the song's end, 50 s. The step down then
    // starts from there and gives 45 s.
    QMetaObject::invokeMethod(scrubber, "adjust", Q_ARG(QVariant, 1));
    EXPECT_NEAR(player().currentTime(), 50, 0.01);
    QMetaObject::invokeMethod(scrubber, "adjust", Q_ARG(QVariant, -1));
    EXPECT_NEAR(player().currentTime(), 45, 0.01);
}

// ---- a tick ----

TEST_F(PlayerPanelTest, AClockTickReachesOnlyWhatFollowsTheClock) {
    openSong();
    transport().setShowingMix(true);
    showPanel();
    scene.loadTabWithSections();
    // Lets the updates caused by loading the tab and opening the mix run out before the spies are
    // set, or they would be counted as if the tick had caused them.
    test::spinEvents(std::chrono::milliseconds(20));
    auto* scrubber = under(item("positionBar"), "scrubber");
    const auto* model = scrubber->property("model").value<ScrubberModel*>();
    QSignalSpy layouts(model, &ScrubberModel::layoutChanged);
    QSignalSpy times(model, &ScrubberModel::timeChanged);
    QSignalSpy looks(&panel(), &PlayerPanelModel::lookChanged);
    QSignalSpy mixes(&panel(), &PlayerPanelModel::mixChanged);
    QSignalSpy readoutInputs(&panel(), &PlayerPanelModel::readoutInputsChanged);
    QSignalSpy controls(&transport(), &SongTransport::controlsChanged);
    auto* readoutTime = under(item("timeReadout"), "readoutTime");
    QVariant before;
    // The host's root counts evaluations at screen level. The count is read before and after the
    // ticks, and any rise means that something outside the clock's followers was worked out again.
    QMetaObject::invokeMethod(&host->root(), "screenLevelEvaluations", Q_RETURN_ARG(QVariant, before));
    // The label is known here only as an item, whose C++ type has no such signal, so the signal is
    // named by its text signature.
    QSignalSpy readoutTexts(readoutTime, SIGNAL(textChanged(QString)));

    // The clock is set by hand with nothing playing, which makes the number of ticks exact: 60
    // steps of half a second, up to 30 s.
    for (int i = 1; i <= 60; ++i) player().clock()->setTime(i * 0.5);
    test::spinEvents(std::chrono::milliseconds(20));

    QVariant after;
    QMetaObject::invokeMethod(&host->root(), "screenLevelEvaluations", Q_RETURN_ARG(QVariant, after));
    EXPECT_EQ(after.toInt(), before.toInt());
    EXPECT_EQ(times.count(), 60);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(looks.count(), 0);
    EXPECT_EQ(mixes.count(), 0);
    EXPECT_EQ(readoutInputs.count(), 0);
    EXPECT_EQ(controls.count(), 0);
    // The text changes on every second tick only: 0.5 s still reads 0:00, 1.0 s gives 0:01, 1.5 s
    // leaves it, and 30 s gives 0:30.
    EXPECT_EQ(readoutTexts.count(), 30);  // whole seconds 0:01 … 0:30
    EXPECT_EQ(model->accessibleValue(), "0:30 of 0:50");
}

// ---- the mute-your-part button ----

TEST_F(PlayerPanelTest, TheMuteButtonNamesTheUsersPartAndShowsListenThenPlay) {
    openSong();
    screen->settings().setInstrumentRaw("drums");
    showPanel();
    // This is a copy of the map as it was at the call, so it has to be fetched again after each
    // change below.
    auto look = panel().mutePart();
    EXPECT_EQ(look.value("speakerSymbol").toString(), "speaker.wave.2.fill");
    EXPECT_EQ(look.value("instrumentSymbol").toString(), "instrument.drums");
    EXPECT_TRUE(look.value("instrumentIsImage").toBool());
    EXPECT_EQ(look.value("accessibleName").toString(), "Mute the drums");
    EXPECT_EQ(look.value("accessibleValue").toString(), "");
    EXPECT_FALSE(under(item("mutePart"), "listenThenPlayBadge")->isVisible());

    TransportHost::click(*under(item("mutePart"), "mutePartFull"));
    // The button mutes the stem that goes with the user's instrument, here drums, and leaves the
    // other stems out of the set.
    EXPECT_EQ(player().muted(), std::set<std::string>{"drums"});
    look = panel().mutePart();
    EXPECT_EQ(look.value("speakerSymbol").toString(), "speaker.slash.fill");
    EXPECT_EQ(look.value("accessibleName").toString(), "Unmute the drums");

    // The menu is never opened: its item is found as an object and its signal raised directly. Its
    // text is read again from the same object further down, so it must follow the setting by
    // itself.
    auto* menuItem = host->find<QObject>("listenThenPlayItem");
    ASSERT_NE(menuItem, nullptr);
    EXPECT_EQ(menuItem->property("text").toString(), "Listen, then play");
    QMetaObject::invokeMethod(menuItem, "triggered");
    EXPECT_TRUE(screen->settings().listenThenPlay());
    look = panel().mutePart();
    EXPECT_EQ(look.value("menuTitle").toString(), "Turn off Listen, then play");
    EXPECT_EQ(look.value("menuSymbol").toString(), "ear.fill");
    EXPECT_EQ(look.value("accessibleValue").toString(), "Listen, then play is on");
    EXPECT_EQ(menuItem->property("text").toString(), "Turn off Listen, then play");
    EXPECT_TRUE(under(item("mutePart"), "listenThenPlayBadge")->isVisible());
}

// ---- preparation ----

TEST_F(PlayerPanelTest, ThePreparationStatusShowsProgressThenAFailureWithTryAgain) {
    openSong([](Song& s) { s.stemsReady = false; });
    showPanel();
    const auto id = song.id;
    auto& preparer = *scene.preparer;
    // Before the run reports: no progress yet, "0%" with a tab.
    if (!preparation().failed()) {
        EXPECT_EQ(preparation().fraction(), 0);
        EXPECT_EQ(preparation().valueText(), "0%");
        EXPECT_EQ(preparation().noteText(),
                  "Playing the original. Muting the guitar works once the stems are ready (0%).");
    }
    // The fixture's separation fails: the status and the note say so.
    ASSERT_TRUE(test::waitUntil([&] { return preparation().failed(); }));
    // The preparer's own message is the reference: the status area shows it as it is, and the note
    // puts its own words in front.
    const QString message = QString::fromStdString(preparer.status(id)->message);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(preparation().failureMessage(), message);
    EXPECT_TRUE(preparation().noteFailed());
    EXPECT_EQ(preparation().noteText(), "Couldn't split this song: " + message);
    // The failure came from the preparation, not from loading files into the player. failed()
    // covers both kinds and loadFailed() only the second.
    EXPECT_FALSE(preparation().loadFailed());
    EXPECT_TRUE(shown("preparationFailure"));
    EXPECT_FALSE(shown("preparationProgress"));
    EXPECT_EQ(item("preparationMessage").property("text").toString(), message);
    // Plain text keeps characters in the message that look like markup from being interpreted.
    EXPECT_EQ(item("preparationMessage").property("textFormat").toInt(), Qt::PlainText);
    EXPECT_TRUE(item("noteFailure").isVisible());

    // (Clicked without running the event loop: the fixture's next run fails as soon as it may.)
    QMetaObject::invokeMethod(&item("preparationTryAgain"), "clicked");
    ASSERT_TRUE(preparer.status(id));
    // The new run replaces the failed status at once, so the progress is back before any event has
    // been handled.
    EXPECT_NE(preparer.status(id)->kind, SongPreparer::Status::Kind::failed);
    EXPECT_FALSE(preparation().failed());
    EXPECT_TRUE(shown("preparationProgress"));
    EXPECT_FALSE(shown("preparationFailure"));
    // The second run is followed to its failure as well, so it isn't still under way when the test
    // ends.
    ASSERT_TRUE(test::waitUntil([&] { return preparation().failed(); }));
}

TEST_F(PlayerPanelTest, WithoutATabTheValueSuggestsPickingOne) {
    openSong([](Song& s) {
        s.stemsReady = false;
        // Without a tab there is something useful to do during the wait, so the text is a
        // suggestion and not the percentage the test above sees.
        s.tabFileName.reset();
    });
    EXPECT_EQ(preparation().valueText(), "Pick a tab while you wait.");
}

TEST_F(PlayerPanelTest, AFailedLoadIsShownInsteadOfWaitingForever) {
    // Done without openSong(), because the stem has to be spoiled between adding the song and
    // opening the screen.
    song = scene.addLongSong({}, kSixStems);
    ASSERT_TRUE(writeFileAtomically(scene.folderOf(song) / "stems" / "bass.caf", "not audio").ok());
    screen = scene.open(song.id);
    showPanel();
    // One unreadable file among the six fails the whole load: the player is left with no length,
    // not with the five good stems.
    EXPECT_EQ(player().duration(), 0);
    EXPECT_TRUE(preparation().loadFailed());
    EXPECT_TRUE(preparation().failed());
    EXPECT_FALSE(preparation().failureMessage().isEmpty());
    // Playing the original needs only the recording, which the broken stem doesn't touch.
    EXPECT_TRUE(preparation().canPlayOriginal());
    EXPECT_TRUE(shown("preparationFailure"));
    EXPECT_TRUE(shown("preparationPlayOriginal"));

    // The recording still plays; a load that works clears the failure.
    TransportHost::click(item("preparationPlayOriginal"));
    EXPECT_EQ(player().stemNames(), std::vector<std::string>{"original"});
    EXPECT_GT(player().duration(), 0);
    EXPECT_FALSE(preparation().failed());
    EXPECT_FALSE(shown("preparationFailure"));
}

// A record that says its stems are ready while none can be found: the failure shows (not "Getting
// the song ready… 0%" for ever), and "Try again" makes the stems anew while the recording plays.
TEST_F(PlayerPanelTest, MissingStemsAreAFailedLoadAndTryAgainSeparatesAnew) {
    for (const bool folderKept : {false, true}) {
        SCOPED_TRACE(folderKept ? "an empty stems folder" : "no stems folder");
        // The second round starts with the first round's views and screen still open. The views
        // are dropped before the screen they show, and both before a new song takes their place.
        host.reset();
        screen.reset();
        song = scene.addLongSong({}, kSixStems);
        std::filesystem::remove_all(scene.folderOf(song) / "stems");
        // remove_all deletes the folder itself too, so this second case puts it back empty. A
        // missing folder and an empty one must lead to the same failure.
        if (folderKept) std::filesystem::create_directory(scene.folderOf(song) / "stems");
        screen = scene.open(song.id);
        showPanel();
        EXPECT_TRUE(preparation().loadFailed());
        EXPECT_FALSE(preparation().failureMessage().isEmpty());
        EXPECT_TRUE(shown("preparationFailure"));
        EXPECT_FALSE(shown("preparationProgress"));
        EXPECT_TRUE(shown("preparationPlayOriginal"));

        // (Clicked without running the event loop: the fixture's separation fails as soon as it may.)
        QMetaObject::invokeMethod(&item("preparationTryAgain"), "clicked");
        // One press does all of this at once: the record stops claiming the stems, the song joins
        // the preparer's queue, and the player changes over to the recording, which also ends the
        // load failure.
        EXPECT_FALSE(scene.library->song(song.id)->stemsReady) << "the record no longer claims the stems";
        ASSERT_TRUE(scene.preparer->status(song.id).has_value()) << "the song is queued for separation";
        EXPECT_NE(scene.preparer->status(song.id)->kind, SongPreparer::Status::Kind::failed);
        EXPECT_EQ(player().stemNames(), std::vector<std::string>{"original"});
        EXPECT_FALSE(preparation().loadFailed());
        // The run is left to finish before the next round adds another song or the scene is taken
        // down.
        ASSERT_TRUE(test::waitUntil([&] { return !scene.preparer->isBusy(); }));
    }
}

}  // namespace
}  // namespace harmolade
