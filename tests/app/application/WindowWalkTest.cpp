// A walk through the assembled application as `main` puts it together, on a real X display and a
// real sound server, at the window sizes people use: past the sign-in gate and the instrument
// question to the tutorial song, then every menu of the menu bar, the library's menus and sheets,
// and on the song screen every toolbar and transport popup, panel and sheet. Each must show, lie
// inside the window (sheets: over it), close with Escape, and print no warning. One picture each.

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/application/HarmoladeApplication.h"
#include "app/application/SingleInstance.h"
#include "app/song/SongMenu.h"
#include "app/song/SongScreen.h"
#include "tests/app/application/AppWalk.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/QmlTestWindows.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

// What a step opened, as a user sees it: the window it is drawn in and its rectangle there, or for a
// sheet of its own, its window.
struct OpenedArea {
    QQuickWindow* window = nullptr;
    QQuickItem* drawn = nullptr;
    QRectF rect;
    bool shown = false;
    bool ownWindow = false;
};

OpenedArea areaOf(QObject* object) {
    if (!object) return {};
    if (object->inherits("QQuickLoader")) object = object->property("item").value<QObject*>();
    if (auto* window = qobject_cast<QQuickWindow*>(object))
        return {window, window->contentItem(), QRectF(window->geometry()), window->isVisible(), true};
    if (object && object->inherits("QQuickPopup")) {
        auto* content = object->property("contentItem").value<QQuickItem*>();
        QQuickItem* drawn = content ? content->parentItem() : nullptr;
        if (!drawn) return {};
        return {drawn->window(), drawn, drawn->mapRectToScene(QRectF(0, 0, drawn->width(), drawn->height())),
                object->property("visible").toBool() && drawn->isVisible() && drawn->height() > 0, false};
    }
    if (auto* item = qobject_cast<QQuickItem*>(object))
        return {item->window(), item, item->mapRectToScene(QRectF(0, 0, item->width(), item->height())), reallyVisible(*item),
                false};
    return {};
}

bool insideRect(const QRectF& inner, const QRectF& outer) {
    constexpr double slack = 0.5;
    return inner.width() > 0 && inner.height() > 0 && inner.left() >= outer.left() - slack &&
           inner.top() >= outer.top() - slack && inner.right() <= outer.right() + slack &&
           inner.bottom() <= outer.bottom() + slack;
}

QString rectText(const QRectF& rect) {
    return QStringLiteral("%1,%2 %3×%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Every popup drawn in any shown window (menus, tooltips and popups alike) that sticks out of it.
QStringList popupsOutside() {
    QStringList outside;
    for (QWindow* shown : QGuiApplication::topLevelWindows()) {
        auto* window = qobject_cast<QQuickWindow*>(shown);
        if (!window || !window->isVisible()) continue;
        const QRectF bounds(0, 0, window->width(), window->height());
        for (QQuickItem* item : allItems(window->contentItem())) {
            if (!item->inherits("QQuickPopupItem") || !reallyVisible(*item)) continue;
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (!insideRect(rect, bounds))
                outside << QStringLiteral("%1 at %2 in %3×%4")
                               .arg(item->objectName(), rectText(rect))
                               .arg(window->width())
                               .arg(window->height());
        }
    }
    return outside;
}

class WindowWalk {
public:
    WindowWalk(HarmoladeApplication& app, QQuickWindow& window) : app_(app), window_(window) {}

    // A click on the first shown item of this name, with this button.
    void clickNamed(const char* name, Qt::MouseButton button = Qt::LeftButton) { clickShown({name}, button); }

    // A click on the first shown item of any of these names: a control the window's width draws in
    // one of two rows, each with its own name.
    void clickShown(std::initializer_list<const char*> names, Qt::MouseButton button = Qt::LeftButton) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (const char* name : names) {
                item = qobject_cast<QQuickItem*>(shownObject(QString::fromLatin1(name)));
                if (item && reallyVisible(*item)) return true;
            }
            return false;
        }, 10s)) << "no shown item " << *names.begin();
        click(*item, button);
    }

    // A click on the menu bar's entry of the menu of this name.
    void openMenuBarMenu(const char* name) {
        QObject* menu = shownObject(QString::fromLatin1(name));
        ASSERT_NE(menu, nullptr) << name;
        for (QQuickItem* item : allItems(window_.contentItem()))
            if (item->inherits("QQuickMenuBarItem") && item->property("menu").value<QObject*>() == menu) {
                click(*item);
                return;
            }
        ADD_FAILURE() << "no menu bar entry for " << name;
    }

    // A Song menu command, as its item would run it.
    void songCommand(const char* id) { app_.songMenu().trigger(QString::fromLatin1(id)); }

    void keys(QKeySequence sequence) {
        QTest::keySequence(&window_, sequence);
        spinEvents(100ms);
    }

    HarmoladeApplication& app() { return app_; }
    QQuickWindow& window() { return window_; }

private:
    HarmoladeApplication& app_;
    QQuickWindow& window_;
};

// One thing a user opens: how, the name of what shows, what else must hold while it is open, and
// how it closes when not with Escape (a panel of the window that its own button hides).
struct WalkStep {
    const char* name;
    std::function<void(WindowWalk&)> open;
    const char* shows;
    std::function<void(QQuickItem& drawn)> whileOpen = nullptr;
    std::function<void(WindowWalk&)> close = nullptr;
};

// The menu's last entry can be reached: scrolling the menu brings it inside the menu's rectangle.
void lastSongMenuEntryReachable(QQuickItem& drawn) {
    auto* last = qobject_cast<QQuickItem*>(shownObject(QStringLiteral("changeTabItem")));
    ASSERT_NE(last, nullptr);
    const auto entryRect = [&] { return last->mapRectToScene(QRectF(0, 0, last->width(), last->height())); };
    const QRectF menuRect = drawn.mapRectToScene(QRectF(0, 0, drawn.width(), drawn.height()));
    const QPointF over = menuRect.center();
    QElapsedTimer turnClock;
    turnClock.start();
    // The wheel turns where the pointer rests, as a user's does.
    QTest::mouseMove(drawn.window(), over.toPoint());
    spinEvents(100ms);
    for (int turn = 0; turn < 40 && !insideRect(entryRect(), menuRect); ++turn) {
        QWheelEvent wheel(over, QPointF(drawn.window()->mapToGlobal(over.toPoint())), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Each turn at its own moment, as a wheel's turns come: a view takes turns stamped alike as one.
        wheel.setTimestamp(static_cast<quint64>(turnClock.elapsed()));
        QGuiApplication::sendEvent(drawn.window(), &wheel);
        spinEvents(60ms);
    }
    EXPECT_TRUE(insideRect(entryRect(), menuRect))
        << "the last entry at " << rectText(entryRect()).toStdString() << ", the menu at " << rectText(menuRect).toStdString();
    saveScreenshot(*drawn.window(),
                   QStringLiteral("walk-%1x%2-song-menu-end").arg(drawn.window()->width()).arg(drawn.window()->height()));
}

const std::vector<WalkStep>& libraryWalkSteps() {
    static const std::vector<WalkStep> steps = {
        {"file-menu", [](WindowWalk& w) { w.openMenuBarMenu("fileMenu"); }, "fileMenu"},
        {"help-menu", [](WindowWalk& w) { w.openMenuBarMenu("helpMenu"); }, "helpMenu"},
        {"add-song-menu", [](WindowWalk& w) { w.clickNamed("addSongButton"); }, "addSongMenu"},
        {"sort-menu", [](WindowWalk& w) { w.clickNamed("sortButton"); }, "sortMenu"},
        {"song-row-menu", [](WindowWalk& w) { w.clickNamed("songRow", Qt::RightButton); }, "rowMenu"},
        {"account-sheet", [](WindowWalk& w) { w.clickNamed("accountButton"); }, "accountSheet"},
        {"find-a-song", [](WindowWalk& w) { w.keys(QKeySequence(QStringLiteral("Ctrl+N"))); }, "findSheet"},
        // A window of its own rather than a sheet: it closes as the desktop closes windows.
        {"settings-window", [](WindowWalk& w) { w.keys(QKeySequence(QStringLiteral("Ctrl+,"))); }, "settings", nullptr,
         [](WindowWalk&) {
             if (auto* settings = qobject_cast<QQuickWindow*>(shownObject(QStringLiteral("settings")))) settings->close();
         }},
        // With a song open, the song screen's own keys sheet answers.
        {"keys-sheet", [](WindowWalk& w) { w.keys(QKeySequence(QStringLiteral("Ctrl+/"))); }, "keysSheet|songKeysSheet"},
    };
    return steps;
}

const std::vector<WalkStep>& songWalkSteps() {
    static const std::vector<WalkStep> steps = {
        {"song-menu", [](WindowWalk& w) { w.openMenuBarMenu("songMenu"); }, "songMenu", lastSongMenuEntryReachable},
        {"song-file-menu", [](WindowWalk& w) { w.clickNamed("songFileButton"); }, "songFileMenu"},
        {"speed-list", [](WindowWalk& w) { w.clickNamed("speedTaps"); }, "speedList"},
        {"speed-menu", [](WindowWalk& w) { w.clickNamed("speedTaps", Qt::RightButton); }, "speedMenu"},
        {"pitch-menu", [](WindowWalk& w) { w.clickNamed("pitchPill"); }, "pitchMenu"},
        {"metronome-menu", [](WindowWalk& w) { w.clickNamed("clicksPill"); }, "clicksMenu"},
        {"mute-part-menu", [](WindowWalk& w) { w.clickShown({"mutePart", "compactMutePart"}, Qt::RightButton); },
         "mutePartMenu"},
        {"sync-menu", [](WindowWalk& w) { w.clickNamed("syncTaps", Qt::RightButton); }, "syncMenu"},
        {"content-mode-menu", [](WindowWalk& w) { w.clickNamed("contentModeToolbarItem"); }, "contentModePicker"},
        {"more-menu", [](WindowWalk& w) { w.clickNamed("moreMenuButton"); }, "moreMenu"},
        {"mix", [](WindowWalk& w) { w.clickNamed("mixButton"); }, "mixGrid", nullptr,
         [](WindowWalk& w) { w.clickNamed("mixButton"); }},
        {"practice-panel", [](WindowWalk& w) { w.clickNamed("practiceButton"); }, "practiceView"},
        {"sections-sheet", [](WindowWalk& w) { w.clickNamed("sectionsButton"); }, "navigatorSheet"},
        {"fix-panel", [](WindowWalk& w) { w.clickNamed("fixNotesButton"); }, "fixPanel"},
        {"sync-editor", [](WindowWalk& w) { w.songCommand("lineUpOnWaveform"); }, "syncEditorPanel"},
        {"trainer-sheet", [](WindowWalk& w) { w.songCommand("speedTrainer"); }, "trainerSheet"},
        {"tab-sources", [](WindowWalk& w) { w.songCommand("changeTab"); }, "changeTabSheet"},
    };
    return steps;
}

// Opens the step's popup, checks it shows inside the window, keeps its picture, and closes it with
// Escape. Failures name the step and the size.
void walkStep(WindowWalk& walk, const WalkStep& step, const QString& size, CollectedWarnings& warnings) {
    SCOPED_TRACE(std::string(step.name) + " at " + size.toStdString());
    warnings.clear();
    step.open(walk);
    // Of names joined by "|", the one that shows.
    QString name = QString::fromLatin1(step.shows);
    const QStringList names = name.split(QLatin1Char('|'));
    const auto shownOfNames = [&]() -> QObject* {
        for (const QString& candidate : names) {
            QObject* object = shownObject(candidate);
            if (areaOf(object).shown) {
                name = candidate;
                return object;
            }
        }
        return nullptr;
    };
    OpenedArea area;
    if (!waitUntil([&] { return (area = areaOf(shownOfNames())).shown; }, 10s)) {
        ADD_FAILURE() << step.shows << " did not show";
        saveScreenshot(walk.window(), QStringLiteral("walk-%1-%2-missing").arg(size, QString::fromLatin1(step.name)));
        QTest::keyClick(&walk.window(), Qt::Key_Escape);
        spinEvents(200ms);
        return;
    }
    // Long enough for a tooltip of the control under the mouse to show too.
    spinEvents(900ms);
    area = areaOf(shownObject(name));
    if (area.ownWindow) {
        EXPECT_TRUE(insideRect(area.rect, QRectF(walk.window().geometry())))
            << step.shows << " at " << rectText(area.rect).toStdString() << ", the window at "
            << rectText(QRectF(walk.window().geometry())).toStdString();
    } else {
        const QRectF bounds(0, 0, area.window->width(), area.window->height());
        EXPECT_TRUE(insideRect(area.rect, bounds))
            << step.shows << " at " << rectText(area.rect).toStdString() << " in " << area.window->width() << "×"
            << area.window->height();
    }
    const QStringList outside = popupsOutside();
    EXPECT_TRUE(outside.isEmpty()) << outside.join(QStringLiteral("; ")).toStdString();
    saveScreenshot(*area.window, QStringLiteral("walk-%1-%2").arg(size, QString::fromLatin1(step.name)));
    if (step.whileOpen) step.whileOpen(*area.drawn);

    if (step.close)
        step.close(walk);
    else
        QTest::keyClick(area.window, Qt::Key_Escape);
    if (!waitUntil([&] { return !areaOf(shownObject(name)).shown; }, 3s)) {
        ADD_FAILURE() << step.shows << " stays open after " << (step.close ? "its closing" : "Escape");
        // Closed another way, so the walk goes on from a quiet window.
        if (area.ownWindow) area.window->close();
        QTest::mouseClick(&walk.window(), Qt::LeftButton, {}, QPoint(walk.window().width() / 2, 4));
        spinEvents(200ms);
    }
    // A desktop's window manager gives the focus back to the window under a closed sheet; Xvfb has
    // none, so the walk does, or the window's keys would go nowhere.
    if (area.ownWindow && area.window != &walk.window()) {
        walk.window().requestActivate();
        EXPECT_TRUE(waitUntil([&] { return walk.window().isActive(); }, 5s));
    }
    spinEvents(200ms);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

// Rests the mouse on the first shown control of these names until its tooltip shows: the tooltip
// must lie inside the window and show its whole text on one line.
void hoverForTooltip(std::initializer_list<const char*> names, const QString& size) {
    QQuickItem* control = nullptr;
    const char* name = "";
    for (const char* candidate : names) {
        auto* item = qobject_cast<QQuickItem*>(shownObject(QString::fromLatin1(candidate)));
        if (item && reallyVisible(*item) && !control) {
            control = item;
            name = candidate;
        }
    }
    SCOPED_TRACE(std::string(name) + " tooltip at " + size.toStdString());
    ASSERT_NE(control, nullptr);
    QTest::mouseMove(control->window(), control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint());
    QQuickItem* tip = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QQuickItem* item : allItems(control->window()->contentItem())) {
            if (item->inherits("QQuickPopupItem") && reallyVisible(*item)) tip = item;
        }
        return tip != nullptr;
    }, 5s));
    spinEvents(200ms);
    EXPECT_TRUE(popupsOutside().isEmpty()) << popupsOutside().join(QStringLiteral("; ")).toStdString();
    for (QQuickItem* item : allItems(tip)) {
        if (item->inherits("QQuickText")) {
            EXPECT_EQ(item->property("lineCount").toInt(), 1) << item->property("text").toString().toStdString();
        }
    }
    saveScreenshot(*control->window(), QStringLiteral("walk-%1-tooltip-%2").arg(size, QString::fromLatin1(name)));
    QTest::mouseMove(control->window(), QPoint(control->window()->width() / 2, 2));
    spinEvents(300ms);
}

void resizeWalkWindow(QQuickWindow& window, QSize size) {
    window.resize(size);
    ASSERT_TRUE(waitUntil([&] { return window.size() == size; }, 10s)) << window.width() << "×" << window.height();
    spinEvents(500ms);
}

TEST(WindowWalkTest, EveryPopupMenuAndSheetOpensInsideTheWindowAndClosesWithEscape) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    DummySoundServer sound(44100);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    TemporaryFolder files;
    qputenv("HARMOLADE_RESOURCES", QByteArray::fromStdString(makeWalkResourceFolder(files / "resources", {"htdemucs.onnx", "beat_this.onnx", "chordnet.onnx"}).string()));
    CollectedWarnings warnings;

    AssembledApplication app;
    QQuickWindow* window = app.start();
    ASSERT_NE(window, nullptr);
    HarmoladeApplication& harmolade = app.harmolade;
    resizeWalkWindow(*window, {1100, 720});

    // Past the gate; the instrument question is a sheet over the window.
    QQuickItem* skip = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (skip = shownButton(QStringLiteral("Skip sign-in"))) != nullptr; }));
    saveScreenshot(*window, QStringLiteral("walk-sign-in"));
    click(*skip);
    QQuickItem* guitar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (guitar = shownButton(QStringLiteral("Guitar"))) != nullptr; }, 20s));
    QQuickWindow* question = guitar->window();
    spinEvents(300ms);
    EXPECT_TRUE(insideRect(QRectF(question->geometry()), QRectF(window->geometry())))
        << "the question at " << rectText(QRectF(question->geometry())).toStdString();
    saveScreenshot(*question, QStringLiteral("walk-instrument-question"));
    saveScreenshot(*window, QStringLiteral("walk-instrument-question-window"));
    for (const char* answer : {"Guitar", "Electric", "Lead", "Somewhere else"}) {
        ASSERT_TRUE(waitUntil([&] { return shownButton(QString::fromUtf8(answer)) != nullptr; })) << answer;
        click(*shownButton(QString::fromUtf8(answer)));
    }
    ASSERT_TRUE(waitUntil([&] { return !question->isVisible(); }));

    // The tutorial song, seeded at the first start.
    ASSERT_TRUE(waitUntil([&] { return shownObject(QStringLiteral("songRow")) != nullptr; }, 60s));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    WindowWalk walk(harmolade, *window);

    for (const QSize size : {QSize(1100, 720), QSize(1400, 900)}) {
        resizeWalkWindow(*window, size);
        const QString sizeName = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        for (const WalkStep& step : libraryWalkSteps()) walkStep(walk, step, sizeName, warnings);

        walk.clickNamed("songRow");
        SongScreen* screen = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            screen = window->findChild<SongScreen*>();
            return screen && shownObject(QStringLiteral("speedTaps")) != nullptr;
        }, 60s));
        spinEvents(1s);
        saveScreenshot(*window, QStringLiteral("walk-%1-song").arg(sizeName));
        for (const WalkStep& step : songWalkSteps()) walkStep(walk, step, sizeName, warnings);
        hoverForTooltip({"syncFull", "syncShort"}, sizeName);
    }
    window->close();
    spinEvents(500ms);
}

}  // namespace
