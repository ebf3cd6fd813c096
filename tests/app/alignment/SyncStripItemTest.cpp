// The sync strip and the clock text in a window: bound to an editor's properties, loaded without
// warnings, one accessible element, and driven by the pointer, the wheel and a native pinch.

#include <cmath>
#include <memory>

#include <QAccessible>
#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/alignment/SyncStripItem.h"
#include "tests/app/alignment/FakeSyncEditor.h"

using namespace harmolade;

namespace {

// Global because a Qt message handler is a plain function with no room for a context pointer;
// SetUp empties it before each test.
QStringList gMessages;

// Debug and info messages are dropped, so what remains is warnings and worse. QML reports binding
// errors as warnings, which is how a broken binding fails the isEmpty() checks.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) gMessages << message;
}

// The strip at (50, 20) in a window, bound to the editor as the sync editor's view binds it.
const QByteArray kEditorView = R"(
import QtQuick
import Harmolade.Alignment
Window {
    id: root
    width: 700; height: 200
    property int seeks: 0
    property real lastSeek: -1
    property int selects: 0
    property var selectedBar
    property int drops: 0
    property real lastDrop: -1
    SyncStrip {
        objectName: "strip"
        x: 50; y: 20; width: 600; height: 150
        color: "#5BC08A"
        waveform: editor.waveform
        map: editor.map
        handles: editor.handles
        beats: editor.beats
        selected: editor.selected
        clock: editor.clock
        isPlaying: editor.playing
        viewStart: editor.viewStart
        pointsPerSecond: editor.pointsPerSecond
        onViewStartChanged: editor.viewStart = viewStart
        onPointsPerSecondChanged: editor.pointsPerSecond = pointsPerSecond
        onSeek: time => { root.seeks += 1; root.lastSeek = time }
        onSelect: handle => { root.selects += 1; root.selectedBar = handle.bar }
        onDrop: (handle, time) => { root.drops += 1; root.lastDrop = time }
    }
}
)";

// A test sets up editor_, calls show() to build the window against it, and then either sends
// events to the window or changes editor_ and calls publish() to push the change through the
// bindings.
class SyncStripItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = qInstallMessageHandler(collect);
        gMessages.clear();
        auto waveform = std::make_shared<Waveform>();
        // Levels come 100 to the second, so this is a 180 s recording, far longer than the stretch
        // the tests show.
        waveform->levels.assign(18000, 0.3F);
        waveform->attacks = {21.5};
        editor_.waveform = waveform;
        // The recording time comes first in SyncPoint::make. Both points have the same 2 s
        // difference, so the map is a plain shift.
        editor_.map = TabTimeMap({SyncPoint::make(10, 12), SyncPoint::make(30, 32)}, 0);  // tab = recording + 2
        // Tab 22 is heard at 20 s, which is (20 − 18) · 120 = 240 points across. The third handle,
        // on no bar line, lands at 720, beyond the strip's 600 points.
        editor_.handles = {Handle{22.0, 9, true}, Handle{24.0, 10, false}, Handle{26.0, std::nullopt, true}};
        editor_.beats = {20.0, 20.5, 21.0, 21.5};
        editor_.viewStart = 18;  // the handles at x 240, 480 and 720
        engine_.addImportPath(QStringLiteral("qrc:/"));
        // Set before a component is created, because the QML looks `editor` up by this name when
        // its bindings first run.
        engine_.rootContext()->setContextProperty(QStringLiteral("editor"), &editor_);
    }
    // The window goes first and pending events run while collect is still installed; only then
    // does the earlier handler come back.
    void TearDown() override {
        window_.reset();
        QCoreApplication::processEvents();
        qInstallMessageHandler(previous_);
    }

    // Returns void because gtest's ASSERT macros need that. Pass withStrip as false for QML
    // without a strip; strip_ is then null.
    void show(const QByteArray& qml, bool withStrip = true) {
        QQmlComponent component(&engine_);
        component.setData(qml, QUrl(QStringLiteral("qrc:/tests/EditorView.qml")));
        // create() gives the object to the caller, so the unique_ptr owns it. A QML error, or a
        // root that is no window, leaves null, and the assertion below prints the component's
        // error text.
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_NE(window_, nullptr) << component.errorString().toStdString();
        window_->show();
        // Pointer events and layout need a window that is really on screen, so nothing is sent
        // before it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        strip_ = window_->findChild<SyncStripItem*>(QStringLiteral("strip"));
        if (withStrip) {
            ASSERT_NE(strip_, nullptr);
        }
    }

    // A point of the strip in window coordinates.
    static QPoint at(double x, double y) { return QPoint(static_cast<int>(50 + x), static_cast<int>(20 + y)); }
    // Reads one of the counters that the QML root raises in its signal handlers.
    int count(const char* property) const { return window_->property(property).toInt(); }

    QtMessageHandler previous_ = nullptr;
    test::FakeSyncEditor editor_;
    // Declared after editor_ and so destroyed before it: the context property does not outlive the
    // object it points to.
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
    // Owned by the window, so valid only while window_ holds it.
    SyncStripItem* strip_ = nullptr;
};

}  // namespace

TEST_F(SyncStripItemTest, TakesTheEditorsInputsAndIsOneAccessibleElement) {
    show(kEditorView);
    // A reference to the strip's live state: the checks after each publish() read the updated
    // values through it.
    const SyncStrip& strip = strip_->strip();
    // Compares the shared pointers, so the strip must hold the very waveform of the editor, not a
    // copy.
    EXPECT_EQ(strip.waveform, editor_.waveform);
    EXPECT_EQ(strip.map, editor_.map);
    ASSERT_EQ(strip.handles.size(), 3U);
    EXPECT_EQ(strip.handles[1], editor_.handles[1]);
    EXPECT_EQ(strip.beats.size(), 4U);
    EXPECT_FALSE(strip.selected) << "undefined: nothing selected";
    EXPECT_EQ(strip.viewStart, 18);

    editor_.selected = 24.0;
    editor_.publish();
    EXPECT_EQ(strip.selected, 24.0);
    // An invalid QVariant arrives in QML as undefined. It has to clear the selection of 24, not
    // leave it standing.
    editor_.selected = QVariant();
    editor_.publish();
    EXPECT_FALSE(strip.selected);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(strip_);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Waveform with bar lines"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Drag a bar line onto its beat to pin it."));
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
    EXPECT_EQ(accessible->childCount(), 0) << "its children are not exposed";
    EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join('\n').toStdString();
}

TEST_F(SyncStripItemTest, ThePointerSelectsDropsSeeksAndPans) {
    show(kEditorView);
    // A click on the pinned handle of bar 10 (index 9) selects it.
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, at(240, 10));
    EXPECT_EQ(count("selects"), 1);
    // Bars are counted from 0 in the handles, and only the label adds 1.
    EXPECT_EQ(window_->property("selectedBar").toInt(), 9);

    // The handle of bar 11 dragged 50 points left, near the attack at 21.5 s (x 420): it snaps and drops
    // there.
    QTest::mousePress(window_.get(), Qt::LeftButton, Qt::NoModifier, at(480, 12));
    QTest::mouseMove(window_.get(), at(470, 12));
    QTest::mouseMove(window_.get(), at(430, 14));
    // x 430 is 18 + 430 / 120 ≈ 21.583 s, 10 points past the attack and still near enough to snap
    // to it.
    EXPECT_EQ(strip_->strip().dragTime(), 21.5);
    QTest::mouseRelease(window_.get(), Qt::LeftButton, Qt::NoModifier, at(430, 14));
    EXPECT_EQ(count("drops"), 1);
    EXPECT_DOUBLE_EQ(window_->property("lastDrop").toDouble(), 21.5);
    // Still the one from the click before: a drag that drops does not select as well.
    EXPECT_EQ(count("selects"), 1);

    // A click lower down seeks to the time under the pointer.
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, at(300, 90));
    EXPECT_EQ(count("seeks"), 1);
    // y 90 is below the zone where handles are taken, so this is 18 + 2.5 = 20.5 s although no
    // handle was hit.
    EXPECT_DOUBLE_EQ(window_->property("lastSeek").toDouble(), 18 + 300.0 / 120);

    // A drag on the waveform pans, and the editor gets the new start.
    QTest::mousePress(window_.get(), Qt::LeftButton, Qt::NoModifier, at(300, 90));
    QTest::mouseMove(window_.get(), at(360, 90));
    QTest::mouseRelease(window_.get(), Qt::LeftButton, Qt::NoModifier, at(360, 90));
    // 60 points to the right at 120 points a second show 0.5 s earlier: 18 − 0.5. The new start
    // reaches the editor through onViewStartChanged.
    EXPECT_DOUBLE_EQ(editor_.viewStart, 17.5);
    EXPECT_EQ(count("seeks"), 1);

    // Other buttons are not the strip's.
    QTest::mouseClick(window_.get(), Qt::RightButton, Qt::NoModifier, at(300, 90));
    EXPECT_EQ(count("seeks"), 1);
    EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join('\n').toStdString();
}

TEST_F(SyncStripItemTest, TheWheelAndANativePinchZoom) {
    show(kEditorView);
    // Ctrl + wheel, 10 pixels up, at x 150 of the strip: 10 % closer about the pointer.
    const QPointF point = at(150, 60);
    // Carries both a pixel delta of 10 and an angle delta of 120. The expected 120 · 1.1 = 132
    // comes from the pixels.
    QWheelEvent wheel(point, window_->mapToGlobal(point), QPoint(0, 10), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window_.get(), &wheel);
    EXPECT_NEAR(editor_.pointsPerSecond, 132, 1e-9);
    // The time under x 150 was 18 + 1.25 = 19.25 s and must still be there after the zoom.
    EXPECT_NEAR(editor_.viewStart + 150 / editor_.pointsPerSecond, 18 + 150.0 / 120, 1e-9);

    // A touchpad pinch that doubles the scale, about the strip's middle.
    const double middle = editor_.viewStart + 300 / editor_.pointsPerSecond;
    const QPointF centre = at(300, 75);
    // A native pinch arrives as separate begin, zoom and end events. The value of a zoom event is
    // an increment on the scale reached so far, not a total.
    const auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
                                  window_->mapToGlobal(centre), value, QPointF(), 1);
        QCoreApplication::sendEvent(window_.get(), &event);
    };
    send(Qt::BeginNativeGesture, 0);
    send(Qt::ZoomNativeGesture, 0.005);  // below the smallest step: nothing yet
    EXPECT_NEAR(editor_.pointsPerSecond, 132, 1e-9);
    // Brings in the 0.005 held back before as well, so small steps add up and are not lost.
    send(Qt::ZoomNativeGesture, 0.5);
    send(Qt::ZoomNativeGesture, 1.0 / 3);
    send(Qt::EndNativeGesture, 0);
    // The steps multiply: 1.005 · 1.5 · 4/3 = 2.01, which takes 132 to 265.32.
    EXPECT_NEAR(editor_.pointsPerSecond, 132 * 1.005 * 1.5 * (4.0 / 3), 1e-6);
    EXPECT_NEAR(editor_.viewStart + 300 / editor_.pointsPerSecond, middle, 1e-9);
    EXPECT_FALSE(strip_->strip().zoomBase()) << "the pinch ended";
    EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join('\n').toStdString();
}

TEST_F(SyncStripItemTest, FollowsTheClockAndStaysWherePlayingStopped) {
    PlaybackClock clock;
    editor_.clock = &clock;
    show(kEditorView);
    editor_.playing = true;
    editor_.publish();
    clock.setTime(10);
    // No publish() is needed for the time. A third of 600 points at 120 points a second is 1.667
    // s, so the view starts at 8.333.
    EXPECT_NEAR(strip_->strip().shownStart(600), 10 - 600.0 / 360, 1e-12) << "the clock's ticks reach the strip";
    clock.setTime(40);
    EXPECT_NEAR(strip_->strip().shownStart(600), 40 - 600.0 / 360, 1e-12);
    editor_.playing = false;
    editor_.publish();
    // When playing stops, the strip writes its shown start, 38.333, into viewStart, and the
    // binding hands it on. Without that the editor would still hold 18.
    EXPECT_NEAR(editor_.viewStart, 40 - 600.0 / 360, 1e-12) << "the editor keeps the start playing left";
}

TEST_F(SyncStripItemTest, ClockTextShowsTheFormattedTimeOfItsClock) {
    PlaybackClock clock;
    editor_.clock = &clock;
    show(R"(
import QtQuick
import Harmolade.Alignment
Window {
    width: 200; height: 40
    ClockText {
        objectName: "clockText"
        clock: editor.clock
        format: seconds => "at " + seconds.toFixed(2)
    }
}
)", false);
    // Found as a plain QObject and read by property name, so the test needs no C++ type for the
    // text item.
    auto* text = window_->findChild<QObject*>(QStringLiteral("clockText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("at 0.00"));
    clock.setTime(65.25);
    // The text follows the clock by itself, with no publish(). 65.25 is exact in binary, so
    // toFixed(2) has nothing to round.
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("at 65.25"));
    EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join('\n').toStdString();
}
