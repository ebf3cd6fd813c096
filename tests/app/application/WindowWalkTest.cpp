// A walk through the assembled application as `main` puts it together, on a real X display and a
// real sound server, at the window sizes people use, from the smallest the window allows: past the
// sign-in gate and the instrument question to the tutorial song, then every menu of the menu bar, the
// library's menus and sheets, on the song screen every toolbar and transport popup, panel and sheet,
// and a video song's bar with its popups and sheet. Each must show, lie inside the window, close with
// Escape, and print no warning. A popup must leave the control that opened it uncovered and have no
// tooltip over it; a menu's disabled entries must be drawn unlike its enabled ones and each entry
// with a key must show it; a sheet must lie centred over its window, below the menu bar. One
// picture each.

#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/application/HarmoladeApplication.h"
#include "app/application/SingleInstance.h"
#include "app/shell/SongLibrary.h"
#include "app/notation/TabController.h"
#include "app/song/SongMenu.h"
#include "app/song/SongScreen.h"
#include "app/song/tabs/SongTabs.h"
#include "app/song/tabs/TabBrowserStart.h"
#include "app/web/YouTubeVideoController.h"
#include "core/WholeFile.h"
#include "tests/app/application/AppWalk.h"
#include "tests/app/web/FakeVideoInterface.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/FakeHttpServer.h"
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
    bool popup = false;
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
                object->property("visible").toBool() && drawn->isVisible() && drawn->height() > 0, false, true};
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

// A menu entry's title without its case and trailing dots, to find the same command in two menus.
QString plainTitle(QString title) {
    return title.remove(QStringLiteral("\u2026")).remove(QStringLiteral("...")).trimmed().toLower();
}

// The key an entry says it has: its own (an action's shortcut or the key its menu gave it).
QString ownKey(const QQuickItem& entry) {
    QString key = entry.property("keyText").toString();
    if (key.isEmpty())
        if (auto* action = entry.property("action").value<QObject*>()) key = action->property("shortcut").toString();
    return key;
}

// The entries of a menu (or of the toolbar's More popup) drawn in `drawn`.
QList<QQuickItem*> entriesOf(QQuickItem& drawn) {
    QList<QQuickItem*> entries;
    for (QQuickItem* item : allItems(&drawn))
        if ((item->inherits("QQuickMenuItem") || item->objectName().startsWith(QStringLiteral("more_"))) &&
            item->isVisible() && !item->property("text").toString().isEmpty())
            entries << item;
    return entries;
}

// The keys of the menu bar's commands by their plain titles: the File menu's and the Song menu's.
std::map<QString, QString> keysOfTheMenuBar(HarmoladeApplication& app) {
    std::map<QString, QString> keys;
    for (const QVariant& entry : app.songMenu().entries()) {
        const QVariantMap fields = entry.toMap();
        if (!fields.value(QStringLiteral("shortcut")).toString().isEmpty())
            keys[plainTitle(fields.value(QStringLiteral("title")).toString())] = fields.value(QStringLiteral("shortcut")).toString();
    }
    if (QObject* file = shownObject(QStringLiteral("fileMenu"))) {
        for (int i = 0; i < file->property("count").toInt(); ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(file, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            if (item && !ownKey(*item).isEmpty()) keys[plainTitle(item->property("text").toString())] = ownKey(*item);
        }
    }
    return keys;
}

// The colour an entry's text is drawn in, with the opacity of every item it is drawn through.
std::optional<QColor> drawnTextColour(QQuickItem& entry) {
    const QString text = entry.property("text").toString();
    for (QQuickItem* item : allItems(&entry)) {
        if (item == &entry || item->property("text").toString() != text) continue;
        const QVariant colour = item->property("color");
        if (!colour.isValid() || !colour.canConvert<QColor>()) continue;
        QColor drawn = colour.value<QColor>();
        double opacity = 1;
        for (QQuickItem* up = item; up; up = up->parentItem()) {
            opacity *= up->opacity();
            if (up == &entry) break;
        }
        drawn.setAlphaF(drawn.alphaF() * opacity);
        return drawn;
    }
    return std::nullopt;
}

// In a menu: a disabled entry is drawn unlike the enabled ones, and an entry with a key (its own, or
// the menu bar's for the same command) shows it.
void checkMenuEntries(QQuickItem& drawn, const std::map<QString, QString>& menuBarKeys) {
    std::optional<QColor> enabledColour;
    QList<std::pair<QString, QColor>> disabled;
    for (QQuickItem* entry : entriesOf(drawn)) {
        const QString text = entry->property("text").toString();
        if (const auto colour = drawnTextColour(*entry)) {
            if (!entry->isEnabled())
                disabled.append({text, *colour});
            else if (!enabledColour)
                enabledColour = colour;
        }
        QString key = ownKey(*entry);
        if (const auto known = menuBarKeys.find(plainTitle(text)); key.isEmpty() && known != menuBarKeys.end())
            key = known->second;
        if (key.isEmpty()) continue;
        bool shows = false;
        for (QQuickItem* item : allItems(entry))
            shows = shows || (item->objectName() == QStringLiteral("menuItemKey") && reallyVisible(*item) &&
                              item->property("text").toString() == key);
        EXPECT_TRUE(shows) << text.toStdString() << " does not show its key " << key.toStdString();
    }
    if (!enabledColour) return;
    for (const auto& [text, colour] : disabled)
        EXPECT_NE(colour.rgba(), enabledColour->rgba())
            << "the disabled " << text.toStdString() << " is drawn in the enabled entries' " << colour.name(QColor::HexArgb).toStdString();
}

// The texts of the tooltips on screen: the shared one of the attached ToolTip (the engine's child)
// and those declared in items.
QStringList tooltipsShown(QQmlEngine& engine) {
    QStringList shown;
    const auto consider = [&](QObject* object) {
        if (object->inherits("QQuickToolTip") && object->property("visible").toBool())
            shown << object->property("text").toString();
    };
    for (QObject* child : engine.children()) consider(child);
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible())
            for (QQuickItem* item : allItems(quick->contentItem()))
                for (QObject* child : item->children()) consider(child);
    return shown;
}

// A sheet over `window` lies below its menu bar and centred in the room under it, whether it is the
// window's transient child or a window of its own.
void checkSheetPlacement(QQuickWindow& sheet, QQuickWindow& window, const char* name) {
    auto* bar = window.property("menuBar").value<QQuickItem*>();
    const double barHeight = bar && bar->isVisible() ? bar->height() : 0;
    const QRectF sheetRect(sheet.geometry());
    const QRectF windowRect(window.geometry());
    const QRectF room(windowRect.left(), windowRect.top() + barHeight, windowRect.width(), windowRect.height() - barHeight);
    EXPECT_GE(sheetRect.top(), room.top() - 0.5)
        << name << " at " << rectText(sheetRect).toStdString() << " over the menu bar of the window at "
        << rectText(windowRect).toStdString();
    EXPECT_NEAR(sheetRect.center().x(), room.center().x(), 1.0) << name << " at " << rectText(sheetRect).toStdString();
    EXPECT_NEAR(sheetRect.center().y(), room.center().y(), 1.0) << name << " at " << rectText(sheetRect).toStdString();
}

// Every window the application shows besides `window` (sheets, the settings window, questions) is
// placed as a sheet over it.
void checkEveryWindowPlaced(QQuickWindow& window) {
    for (QWindow* shown : QGuiApplication::topLevelWindows()) {
        auto* other = qobject_cast<QQuickWindow*>(shown);
        if (!other || other == &window || !other->isVisible()) continue;
        const std::string name = (other->objectName().isEmpty() ? other->title() : other->objectName()).toStdString();
        checkSheetPlacement(*other, window, name.c_str());
    }
}

class WindowWalk {
public:
    WindowWalk(HarmoladeApplication& app, QQmlEngine& engine, QQuickWindow& window)
        : app_(app), engine_(engine), window_(window) {}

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
        clickOpener(*item, button);
    }

    // A click on the menu bar's entry of the menu of this name.
    void openMenuBarMenu(const char* name) {
        QObject* menu = shownObject(QString::fromLatin1(name));
        ASSERT_NE(menu, nullptr) << name;
        for (QQuickItem* item : allItems(window_.contentItem()))
            if (item->inherits("QQuickMenuBarItem") && item->property("menu").value<QObject*>() == menu) {
                clickOpener(*item);
                return;
            }
        ADD_FAILURE() << "no menu bar entry for " << name;
    }

    // A click on the shown entry of this text in the open menu of this name (a submenu's entry
    // opens the submenu), scrolled into the menu's view first.
    void clickMenuEntry(const char* menuName, const QString& text) {
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            const OpenedArea menu = areaOfName(menuName);
            if (!menu.shown) return false;
            for (QQuickItem* item : allItems(menu.drawn))
                if (item->inherits("QQuickMenuItem") && item->property("text").toString() == text && reallyVisible(*item))
                    entry = item;
            return entry != nullptr;
        }, 10s)) << "no entry " << text.toStdString() << " in " << menuName;
        // Scrolled so that the entry lies in the middle of the menu's list.
        for (QQuickItem* list = entry->parentItem(); list; list = list->parentItem())
            if (list->inherits("QQuickListView")) {
                list->setProperty("contentY", std::max(0.0, entry->y() - list->height() / 2));
                spinEvents(100ms);
                break;
            }
        clickOpener(*entry);
    }

    // A click that opens something: the control is remembered for the checks of what it opened.
    void clickOpener(QQuickItem& item, Qt::MouseButton button = Qt::LeftButton) {
        opener_ = &item;
        openerButton_ = button;
        click(item, button);
    }
    // The control a left click opened the step's popup with; null when the step opened it otherwise.
    QQuickItem* opener() const { return openerButton_ == Qt::LeftButton ? opener_.data() : nullptr; }
    void forgetOpener() { opener_ = nullptr; }

    static OpenedArea areaOfName(const char* name);

    // A Song menu command, as its item would run it.
    void songCommand(const char* id) { app_.songMenu().trigger(QString::fromLatin1(id)); }

    void keys(QKeySequence sequence) {
        QTest::keySequence(&window_, sequence);
        spinEvents(100ms);
    }

    HarmoladeApplication& app() { return app_; }
    QQmlEngine& engine() { return engine_; }
    QQuickWindow& window() { return window_; }

private:
    HarmoladeApplication& app_;
    QQmlEngine& engine_;
    QQuickWindow& window_;
    QPointer<QQuickItem> opener_;
    Qt::MouseButton openerButton_ = Qt::LeftButton;
};

OpenedArea WindowWalk::areaOfName(const char* name) { return areaOf(shownObject(QString::fromLatin1(name))); }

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

// A submenu closes with Escape, and its menu with a second one.
void closeSubmenu(WindowWalk& w) {
    QTest::keyClick(&w.window(), Qt::Key_Escape);
    spinEvents(200ms);
    QTest::keyClick(&w.window(), Qt::Key_Escape);
    spinEvents(200ms);
}

// The Help menu holds only entries that can be chosen: one whose page the build leaves blank is not
// in it at all.
void helpEntriesAllHavePages(QQuickItem& drawn) {
    for (QQuickItem* entry : entriesOf(drawn))
        if (reallyVisible(*entry)) {
            EXPECT_TRUE(entry->isEnabled()) << entry->property("text").toString().toStdString();
        }
}

// The shown items of this text, in every shown window.
int shownCount(const QString& text) {
    int count = 0;
    for (QWindow* shown : QGuiApplication::topLevelWindows())
        if (auto* window = qobject_cast<QQuickWindow*>(shown); window && window->isVisible())
            for (QQuickItem* item : allItems(window->contentItem()))
                count += item->property("text").toString() == text && reallyVisible(*item) ? 1 : 0;
    return count;
}

// The acknowledgements and a licence page each have one navigation bar; the licence page's title is
// its component's name and its way back returns to the list.
void oneNavigationBarToALicence(QQuickItem& drawn) {
    const QString back = QStringLiteral("‹ Back");
    EXPECT_EQ(shownCount(back), 1) << "the list";
    QQuickItem* row = nullptr;
    for (QQuickItem* item : allItems(&drawn))
        if (item->inherits("QQuickItemDelegate") && reallyVisible(*item) && !item->property("name").toString().isEmpty()) {
            row = item;
            break;
        }
    ASSERT_NE(row, nullptr);
    const QString name = row->property("name").toString();
    click(*row);
    ASSERT_TRUE(waitUntil([&] { return shownNamed(QStringLiteral("acknowledgementsTitle")) &&
                                       shownNamed(QStringLiteral("acknowledgementsTitle"))->property("text").toString() == name; },
                          5s))
        << name.toStdString();
    spinEvents(400ms);
    EXPECT_EQ(shownCount(back), 1) << "the licence page of " << name.toStdString();
    saveScreenshot(*drawn.window(), QStringLiteral("walk-%1x%2-licence").arg(drawn.window()->width()).arg(drawn.window()->height()));
    QQuickItem* backButton = shownNamed(QStringLiteral("back"));
    ASSERT_NE(backButton, nullptr);
    click(*backButton);
    ASSERT_TRUE(waitUntil([&] { return shownNamed(QStringLiteral("acknowledgements")) != nullptr; }, 5s));
}

// The size of the library window, as the pictures name it.
QString windowSizeName() {
    auto* library = qobject_cast<QQuickWindow*>(shownObject(QStringLiteral("library")));
    return library ? QStringLiteral("%1x%2").arg(library->width()).arg(library->height()) : QString();
}

// A picture of the whole screen, where windows of their own show where they lie over the window.
void saveScreenGrab(const QString& name) {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_FALSE(screen.isNull());
    screen.save(QString::fromStdString((screenshotFolder() / (name.toStdString() + ".png")).string()));
}

// The tab browser, on a page of the walk's own server.
QUrl walkTabPage;
void openTabBrowser(WindowWalk& w) {
    auto* screen = w.window().findChild<SongScreen*>();
    ASSERT_NE(screen, nullptr);
    screen->tabs()->setTabBrowser(TabBrowserStart{Uuid::random(), walkTabPage});
}

// The browser's More menu: themed, not covering its button, no tooltip over it.
void tabBrowserMoreMenu(QQuickItem& drawn) {
    QQuickWindow& sheet = *drawn.window();
    QQuickItem* more = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (more = shownNamed(QStringLiteral("more"))) != nullptr; }, 10s));
    click(*more);
    OpenedArea menu;
    ASSERT_TRUE(waitUntil([&] { return (menu = WindowWalk::areaOfName("moreMenu")).shown && menu.window == &sheet; }, 5s));
    QTest::mouseMove(&sheet, more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
    spinEvents(1200ms);
    const QStringList tips = tooltipsShown(*qmlEngine(more));
    EXPECT_TRUE(tips.isEmpty()) << "a tooltip over the More menu: " << tips.join(QStringLiteral("; ")).toStdString();
    const QRectF moreRect = more->mapRectToScene(QRectF(0, 0, more->width(), more->height()));
    const QRectF overlap = menu.rect.intersected(moreRect);
    EXPECT_TRUE(overlap.width() < 1 || overlap.height() < 1) << "the More menu at " << rectText(menu.rect).toStdString();
    EXPECT_TRUE(insideRect(menu.rect, QRectF(0, 0, sheet.width(), sheet.height()))) << rectText(menu.rect).toStdString();
    // Drawn in the theme: its entries in the theme's ink, not the default palette's black.
    for (QQuickItem* entry : entriesOf(*menu.drawn))
        if (entry->isEnabled() && entry->objectName() != QStringLiteral("signOut")) {
            const auto colour = drawnTextColour(*entry);
            ASSERT_TRUE(colour.has_value());
            EXPECT_NE(colour->rgb(), QColor(Qt::black).rgb()) << entry->property("text").toString().toStdString();
        }
    saveScreenshot(sheet, QStringLiteral("walk-%1x%2-tab-browser-more")
                              .arg(drawn.window()->transientParent()->width())
                              .arg(drawn.window()->transientParent()->height()));
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !WindowWalk::areaOfName("moreMenu").shown; }, 3s));
}

const std::vector<WalkStep>& libraryWalkSteps() {
    static const std::vector<WalkStep> steps = {
        {"file-menu", [](WindowWalk& w) { w.openMenuBarMenu("fileMenu"); }, "fileMenu"},
        // Before a song is open its entries are disabled, all but the metronome's and count-in's.
        {"song-menu", [](WindowWalk& w) { w.openMenuBarMenu("songMenu"); }, "songMenu"},
        {"help-menu", [](WindowWalk& w) { w.openMenuBarMenu("helpMenu"); }, "helpMenu", helpEntriesAllHavePages},
        {"add-song-menu", [](WindowWalk& w) { w.clickNamed("addSongButton"); }, "addSongMenu"},
        {"sort-menu", [](WindowWalk& w) { w.clickNamed("sortButton"); }, "sortMenu"},
        {"sort-by-menu",
         [](WindowWalk& w) {
             w.clickNamed("sortButton");
             w.clickMenuEntry("sortMenu", QStringLiteral("Sort By"));
         },
         "sortByMenu", nullptr, closeSubmenu},
        {"song-row-menu", [](WindowWalk& w) { w.clickNamed("songRow", Qt::RightButton); }, "rowMenu"},
        {"edit-info",
         [](WindowWalk& w) {
             w.clickNamed("songRow", Qt::RightButton);
             w.clickMenuEntry("rowMenu", QStringLiteral("Edit Info…"));
         },
         "editSheet"},
        {"account-sheet", [](WindowWalk& w) { w.clickNamed("accountButton"); }, "accountSheet"},
        {"acknowledgements",
         [](WindowWalk& w) {
             w.clickNamed("accountButton");
             w.clickNamed("acknowledgementsRow");
         },
         "acknowledgements", oneNavigationBarToALicence},
        {"find-a-song", [](WindowWalk& w) { w.keys(QKeySequence(QStringLiteral("Ctrl+N"))); }, "findSheet"},
        // A window of its own rather than a sheet: it closes as the desktop closes windows.
        {"settings-window", [](WindowWalk& w) { w.keys(QKeySequence(QStringLiteral("Ctrl+,"))); }, "settings",
         [](QQuickItem&) { saveScreenGrab(QStringLiteral("walk-%1-settings-over-window").arg(windowSizeName())); },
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
        {"tuner-sheet", [](WindowWalk& w) { w.songCommand("tuner"); }, "tunerSheet"},
        {"tab-sources", [](WindowWalk& w) { w.songCommand("changeTab"); }, "changeTabSheet"},
        {"song-menu-speed",
         [](WindowWalk& w) {
             w.openMenuBarMenu("songMenu");
             w.clickMenuEntry("songMenu", QStringLiteral("Speed"));
         },
         "speedMenu", nullptr, closeSubmenu},
        {"song-menu-pitch",
         [](WindowWalk& w) {
             w.openMenuBarMenu("songMenu");
             w.clickMenuEntry("songMenu", QStringLiteral("Pitch"));
         },
         "pitchMenu", nullptr, closeSubmenu},
        {"tab-browser", openTabBrowser, "tabBrowserSheet", tabBrowserMoreMenu},
    };
    return steps;
}

// A video song's bar: its speed list, the explanation of the missing features, the sheet that finds
// an own copy.
const std::vector<WalkStep>& videoWalkSteps() {
    static const std::vector<WalkStep> steps = {
        {"video-speed-list", [](WindowWalk& w) { w.clickShown({"videoSpeedFull", "videoSpeedShort"}); }, "videoSpeedList"},
        {"video-help", [](WindowWalk& w) { w.clickNamed("videoHelpButton"); }, "videoLimitsPopup"},
        {"find-your-copy", [](WindowWalk& w) { w.clickNamed("findYourCopyButton"); }, "findCopySheet"},
    };
    return steps;
}

// What every opened popup, menu and sheet must hold besides lying inside the window: a popup leaves
// the control a click opened it with uncovered and has no tooltip over it; a menu draws its disabled
// entries unlike its enabled ones and shows the keys of its entries; a sheet lies centred over its
// window, below the menu bar.
void checkOpened(WindowWalk& walk, const OpenedArea& area, const QString& name) {
    const std::string shows = name.toStdString();
    checkEveryWindowPlaced(walk.window());
    const QStringList standardControls = controlsOfTheDefaultStyle();
    EXPECT_TRUE(standardControls.isEmpty()) << "controls of the default style while " << shows
                                            << " is open: " << standardControls.join(QStringLiteral("; ")).toStdString();
    if (area.ownWindow) return;
    if (!area.popup) return;
    // A modal sheet drawn in the window lies over all of it, its opener too.
    QObject* opened = shownObject(name);
    const bool sheet = opened && !opened->inherits("QQuickMenu") && opened->property("modal").toBool();
    if (QQuickItem* opener = walk.opener(); !sheet && opener && opener->window() == area.window && reallyVisible(*opener)) {
        const QRectF openerRect = opener->mapRectToScene(QRectF(0, 0, opener->width(), opener->height()));
        // A submenu lies a point over its entry, as menus draw it.
        const QRectF overlap = area.rect.intersected(openerRect);
        EXPECT_TRUE(overlap.width() <= 1.5 || overlap.height() <= 1.5)
            << shows << " at " << rectText(area.rect).toStdString() << " covers the control that opened it at "
            << rectText(openerRect).toStdString();
    }
    const QStringList tips = tooltipsShown(walk.engine());
    EXPECT_TRUE(tips.isEmpty()) << "a tooltip over " << shows << ": " << tips.join(QStringLiteral("; ")).toStdString();
    checkMenuEntries(*area.drawn, keysOfTheMenuBar(walk.app()));
}

// Opens the step's popup, checks it shows inside the window, keeps its picture, and closes it with
// Escape. Failures name the step and the size.
void walkStep(WindowWalk& walk, const WalkStep& step, const QString& size, CollectedWarnings& warnings) {
    SCOPED_TRACE(std::string(step.name) + " at " + size.toStdString());
    warnings.clear();
    walk.forgetOpener();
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
    // The pointer rests on the control that opened it, long enough for that control's tooltip to
    // show if it would.
    QQuickItem* opener = walk.opener();
    if (opener && reallyVisible(*opener))
        QTest::mouseMove(opener->window(), opener->mapToScene(QPointF(opener->width() / 2, opener->height() / 2)).toPoint());
    spinEvents(1200ms);
    area = areaOf(shownObject(name));
    checkOpened(walk, area, name);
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

// A click on the library row of the song of this title.
void clickSongRow(WindowWalk& walk, const QString& title) {
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QQuickItem* item : allItems(walk.window().contentItem()))
            if (item->objectName() == QStringLiteral("songRow") && reallyVisible(*item))
                for (QQuickItem* text : allItems(item))
                    if (text->property("text").toString() == title) row = item;
        return row != nullptr;
    }, 20s)) << "no row for " << title.toStdString();
    walk.clickOpener(*row);
}

TEST(WindowWalkTest, EveryPopupMenuAndSheetOpensInsideTheWindowAndClosesWithEscape) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    DummySoundServer sound(44100);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    TemporaryFolder files;
    qputenv("HARMOLADE_RESOURCES", QByteArray::fromStdString(makeWalkResourceFolder(files / "resources", {"htdemucs.onnx", "beat_this.onnx", "chordnet.onnx"}).string()));
    // The video service's player interface and a page for the tab browser, from a server of the
    // walk's own.
    FakeHttpServer server;
    const auto clip = readWholeFile(fixturesDir() / "video" / "clip.webm");
    ASSERT_TRUE(clip);
    server.route("GET", "/iframe_api", FakeHttpServer::Reply::text(kFakeVideoInterface, 200, "text/javascript"));
    server.route("GET", "/clip.webm", FakeHttpServer::Reply::text(QByteArray::fromStdString(*clip), 200, "video/webm"));
    server.route("GET", "/frame.html", FakeHttpServer::Reply::text("<!doctype html><p>player frame</p>", 200, "text/html"));
    server.route("GET", "/tabs", FakeHttpServer::Reply::text("<!doctype html><title>Tabs</title><p>Tabs</p>", 200, "text/html"));
    QByteArray thumbnail;
    QBuffer thumbnailFile(&thumbnail);
    thumbnailFile.open(QIODevice::WriteOnly);
    QImage(32, 18, QImage::Format_RGB32).save(&thumbnailFile, "PNG");
    server.route("GET", "/vi/dQw4w9WgXcQ/mqdefault.jpg", FakeHttpServer::Reply::text(thumbnail, 200, "image/png"));
    qputenv("HARMOLADE_YOUTUBE_IFRAME_API", server.url(QStringLiteral("/iframe_api")).toString().toUtf8());
    qputenv("HARMOLADE_YOUTUBE_THUMBNAILS", server.url(QStringLiteral("/vi/")).toString().toUtf8());
    walkTabPage = server.url(QStringLiteral("/tabs"));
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
    checkSheetPlacement(*question, *window, "the instrument question");
    saveScreenshot(*question, QStringLiteral("walk-instrument-question"));
    saveScreenshot(*window, QStringLiteral("walk-instrument-question-window"));
    ASSERT_TRUE(answerInstrumentQuestion(*question)) << "the question of what the user plays was not answered";

    // The tutorial song, seeded at the first start, and a video song beside it.
    ASSERT_TRUE(waitUntil([&] { return shownObject(QStringLiteral("songRow")) != nullptr; }, 60s));
    ASSERT_EQ(harmolade.library().songs().size(), 1U);
    const QString tutorial = QString::fromStdString(harmolade.library().songs().front().title);
    const QString videoTitle = QStringLiteral("A Video Song");
    ASSERT_TRUE(harmolade.library().addVideo("dQw4w9WgXcQ", videoTitle.toStdString(), std::nullopt));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    WindowWalk walk(harmolade, app.engine, *window);

    for (const QSize size : {QSize(900, 600), QSize(1100, 720), QSize(1400, 900)}) {
        resizeWalkWindow(*window, size);
        const QString sizeName = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        for (const WalkStep& step : libraryWalkSteps()) walkStep(walk, step, sizeName, warnings);

        clickSongRow(walk, tutorial);
        SongScreen* screen = nullptr;
        // Its tab read too: the Song menu's entries change as the tracks come, and a busy machine can
        // take longer than the second below to read it.
        ASSERT_TRUE(waitUntil([&] {
            screen = window->findChild<SongScreen*>();
            return screen && shownObject(QStringLiteral("speedTaps")) != nullptr && !screen->tab()->tracks().empty();
        }, 60s));
        spinEvents(1s);
        saveScreenshot(*window, QStringLiteral("walk-%1-song").arg(sizeName));
        EXPECT_TRUE(controlsOfTheDefaultStyle().isEmpty()) << controlsOfTheDefaultStyle().join(QStringLiteral("; ")).toStdString();
        for (const WalkStep& step : songWalkSteps()) walkStep(walk, step, sizeName, warnings);
        hoverForTooltip({"syncFull", "syncShort"}, sizeName);

        clickSongRow(walk, videoTitle);
        ASSERT_TRUE(waitUntil([&] {
            return shownNamed(QStringLiteral("videoSpeedFull")) || shownNamed(QStringLiteral("videoSpeedShort"));
        }, 60s)) << "the video player never said which speeds it offers";
        spinEvents(1s);
        saveScreenshot(*window, QStringLiteral("walk-%1-video-song").arg(sizeName));
        EXPECT_TRUE(controlsOfTheDefaultStyle().isEmpty()) << controlsOfTheDefaultStyle().join(QStringLiteral("; ")).toStdString();
        for (const WalkStep& step : videoWalkSteps()) walkStep(walk, step, sizeName, warnings);
    }
    window->close();
    spinEvents(500ms);
}

}  // namespace
