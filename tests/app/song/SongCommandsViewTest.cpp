// The song screen's keys and toolbar in the view, offscreen: a key pressed in the window reaches the
// screen's commands through its key monitor, a key they leave goes on, and the toolbar's buttons act.

#include <functional>
#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/practice/CoachTargets.h"
#include "app/practice/Tutorial.h"
#include "app/song/SongMenu.h"
#include "app/song/SongScreen.h"
#include "app/song/SongScreenFactory.h"
#include "app/song/commands/SongCommandsKey.h"
#include "app/song/commands/SongCommandsModel.h"
#include "app/song/layout/SongLayout.h"
#include "tests/app/song/SongScreenScene.h"

namespace harmolade {
namespace {

// Loads the real QML and checks what it shows and does against C++ state. Two tests build
// SongScreenView.qml from a factory and a song id, then read the screen object back from the
// root's "screen" property. The third builds the Song menu alone and feeds it records by hand,
// with no song behind them. Items are found by object name, and events must be settled after a
// page message or a settings change before the result is read. The message list is shared between
// the handler below and the first test.
QStringList gMessages;
// Qt takes a plain function pointer as message handler, so the text goes to a global instead of a
// capture. Debug and info are dropped; warnings and worse are kept, and QML reports its binding
// errors as warnings.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) gMessages << message;
}

TEST(SongCommandsView, KeysReachTheScreenAndTheToolbarActs) {
    test::SongScreenScene scene;
    const Song song = scene.addSong();
    SongScreenFactory factory(scene.env());
    gMessages.clear();
    // The earlier handler is kept so that it can be put back once the view is gone.
    QtMessageHandler previous = qInstallMessageHandler(collect);
    {
        // The view lives in an inner block, so it is destroyed while messages are still collected:
        // a warning raised during teardown fails the test too.
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        // Initial properties are applied when the root object is created, so they have to be set
        // before setSource. The factory is declared outside the block and therefore outlives the
        // view that points to it.
        view.setInitialProperties({{QStringLiteral("screens"), QVariant::fromValue(&factory)},
                                   {QStringLiteral("songId"), QString::fromStdString(song.id.toString())}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1100, 700);
        view.setSource(QUrl(QStringLiteral("qrc:/Harmolade/Song/SongScreenView.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready) << gMessages.join('\n').toStdString();
        view.show();
        view.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        test::SongScreenScene::settle();
        auto* screen = qvariant_cast<SongScreen*>(view.rootObject()->property("screen"));
        ASSERT_NE(screen, nullptr);

        // No tracks have been reported yet, so the practice key works before the toolbar's track
        // buttons show.
        QTest::keyClick(&view, Qt::Key_P);
        EXPECT_TRUE(screen->layout()->showingPractice());
        QTest::keyClick(&view, Qt::Key_Escape);
        EXPECT_FALSE(screen->layout()->showingPractice());
        QTest::keyClick(&view, Qt::Key_Question, Qt::ShiftModifier);
        EXPECT_TRUE(screen->commands()->showingKeys());
        screen->commands()->setShowingKeys(false);

        // The page reports its tracks: the track buttons show, and Practice opens the panel.
        scene.page().post(R"({"type":"loaded","barCount":4,"tracks":[{"index":0,"name":"Gtr","tuning":[64,59,55,50,45,40]}]})");
        // The page's message takes effect only once events have run; the button is looked up and
        // tested for visibility after that.
        test::SongScreenScene::settle();
        auto* practice = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("practiceButton"));
        ASSERT_NE(practice, nullptr);
        EXPECT_TRUE(practice->isVisible());
        // This emits the button's signal directly, with no mouse or hit test, so it would work on
        // a hidden button as well. The visibility check above covers that part.
        QMetaObject::invokeMethod(practice, "clicked");
        EXPECT_TRUE(screen->layout()->showingPractice());
        auto* sections = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("sectionsButton"));
        ASSERT_NE(sections, nullptr);
        QMetaObject::invokeMethod(sections, "clicked");
        // The two panels exclude each other: opening the navigator closes practice.
        EXPECT_FALSE(screen->layout()->showingPractice());
        EXPECT_TRUE(screen->layout()->showingNavigator());
        // Not the tutorial song: no ring.
        auto* ring = view.rootObject()->findChild<QObject*>(QStringLiteral("sectionsCoachRing"));
        ASSERT_NE(ring, nullptr);
        EXPECT_FALSE(ring->property("active").toBool());
    }
    // Work left over from the destroyed view runs before the handler is put back, so its warnings
    // count as well.
    test::SongScreenScene::settle();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join('\n').toStdString();
}

TEST(SongCommandsView, TheTourRingsTheSectionsButtonThenMore) {
    test::SongScreenScene scene;
    // The step is stored as an integer, and before the view loads, so the screen opens in the
    // middle of the tour.
    scene.settings.setValue(keys::tutorialStep, static_cast<int>(Tutorial::Step::tracks));
    const Song song = scene.addSong([](Song& s) { s.id = Tutorial::songID(); });
    SongScreenFactory factory(scene.env());
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setInitialProperties({{QStringLiteral("screens"), QVariant::fromValue(&factory)},
                               {QStringLiteral("songId"), QString::fromStdString(song.id.toString())}});
    view.resize(1100, 700);
    view.setSource(QUrl(QStringLiteral("qrc:/Harmolade/Song/SongScreenView.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    test::SongScreenScene::settle();
    auto* sectionsRing = view.rootObject()->findChild<QObject*>(QStringLiteral("sectionsCoachRing"));
    auto* moreRing = view.rootObject()->findChild<QObject*>(QStringLiteral("moreCoachRing"));
    ASSERT_TRUE(sectionsRing && moreRing);
    // The ring is active before the page has reported any tracks; only the button's frame, checked
    // further down, waits for them.
    EXPECT_TRUE(sectionsRing->property("active").toBool());
    EXPECT_FALSE(moreRing->property("active").toBool());
    // The tracks step's bubble points at the button, which shows once the song's tab is on the page:
    // it reports where it is.
    scene.page().post(R"({"type":"loaded","barCount":4,"tracks":[{"index":0,"name":"Gtr","tuning":[64,59,55,50,45,40]}]})");
    test::SongScreenScene::settle();
    auto* screen = view.rootObject()->property("screen").value<SongScreen*>();
    ASSERT_NE(screen, nullptr);
    // Only the presence of a frame is checked, not its position.
    EXPECT_TRUE(screen->coachTargets()->frame(Tutorial::Step::tracks).has_value());
    // Changing the stored step moves the ring on the open screen, with no reload.
    scene.settings.setValue(keys::tutorialStep, static_cast<int>(Tutorial::Step::sync));
    test::SongScreenScene::settle();
    EXPECT_FALSE(sectionsRing->property("active").toBool());
    EXPECT_TRUE(moreRing->property("active").toBool());
}

// The menu bar's Song menu makes its speed and pitch items once; a change of the song's speed or pitch,
// or of the song in front, only moves their checks. Choosing an item sets the song's speed or pitch;
// choosing the item that is checked already keeps it checked.
TEST(SongCommandsView, TheSongMenusSpeedAndPitchItemsAreMadeOnceSetTheSongAndTheirChecksFollowIt) {
    test::SongScreenScene scene;
    SongCommandsKey key;
    SongMenu songMenu(scene.settings, &key);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Harmolade.Song\nSongMenuView {}", QUrl());
    // The caller owns an object created from a component. Being declared after the engine, the
    // menu and the key, it is destroyed before them.
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&songMenu)}}));
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    QObject* speedMenu = view->findChild<QObject*>(QStringLiteral("speedMenu"));
    QObject* pitchMenu = view->findChild<QObject*>(QStringLiteral("pitchMenu"));
    ASSERT_TRUE(speedMenu && pitchMenu);
    // The return type has to match the QML method's for the call to succeed; otherwise the result
    // stays null.
    auto item = [](QObject* menu, int index) {
        QQuickItem* found = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, index));
        return found;
    };
    // Reads the live menu items, not the model's entries, so a check that the model has right but
    // the view has lost is caught.
    auto checked = [&](QObject* menu) {
        QStringList titles;
        for (int i = 0; i < menu->property("count").toInt(); ++i)
            if (item(menu, i)->property("checked").toBool()) titles << item(menu, i)->property("text").toString();
        return titles;
    };

    // Stands for the screen that published the record; the same address is needed to take it back.
    QObject owner;
    int speed = 100;
    int semitones = 0;
    // A std::function, so that the setters can call it again: choosing a speed stores it and
    // publishes a new record, which is how the choice returns to the menu. The setters hold
    // references to these locals.
    std::function<void()> publish = [&] {
        SongCommands commands;
        commands.speed = speed;
        commands.semitones = semitones;
        commands.setSpeed = [&](int percent) {
            speed = percent;
            publish();
        };
        commands.setSemitones = [&](int value) {
            semitones = value;
            publish();
        };
        key.publish(&owner, commands);
    };
    EXPECT_EQ(checked(speedMenu), QStringList{});
    publish();
    // Speeds run down from 100% in steps of 5: index 5 is 100 - 25 = 75%, index 10 is 100 - 50 =
    // 50%.
    ASSERT_EQ(speedMenu->property("count").toInt(), 11);
    // Pitches run from +6 to -6, so index i is 6 - i: index 4 is +2, 6 is the original pitch and 9
    // is -3.
    ASSERT_EQ(pitchMenu->property("count").toInt(), 13);
    EXPECT_EQ(checked(speedMenu), QStringList{QStringLiteral("100%")});
    EXPECT_EQ(checked(pitchMenu), QStringList{QStringLiteral("Original Pitch")});

    // The pointers are kept to compare identity after the next record.
    QQuickItem* seventyFive = item(speedMenu, 5);
    QQuickItem* plusTwo = item(pitchMenu, 4);
    speed = 75;
    semitones = 2;
    publish();
    EXPECT_EQ(checked(speedMenu), QStringList{QStringLiteral("75%")});
    EXPECT_EQ(checked(pitchMenu), QStringList{QStringLiteral("+2")});
    EXPECT_EQ(item(speedMenu, 5), seventyFive) << "the speed items were made anew";
    EXPECT_EQ(item(pitchMenu, 4), plusTwo) << "the pitch items were made anew";

    // Chosen again, as a click does: the item unchecks itself, then asks for the speed the song has.
    QMetaObject::invokeMethod(seventyFive, "toggle");
    // The speed stays 75, so no new value arrives to set the check; it has to come back even so.
    QMetaObject::invokeMethod(seventyFive, "triggered");
    EXPECT_EQ(speed, 75);
    EXPECT_EQ(checked(speedMenu), QStringList{QStringLiteral("75%")});
    QMetaObject::invokeMethod(item(speedMenu, 10), "toggle");
    QMetaObject::invokeMethod(item(speedMenu, 10), "triggered");
    EXPECT_EQ(speed, 50);
    EXPECT_EQ(checked(speedMenu), QStringList{QStringLiteral("50%")});
    // The pitch items choose the song's pitch the same way.
    QMetaObject::invokeMethod(plusTwo, "toggle");
    QMetaObject::invokeMethod(plusTwo, "triggered");
    EXPECT_EQ(semitones, 2);
    EXPECT_EQ(checked(pitchMenu), QStringList{QStringLiteral("+2")});
    QMetaObject::invokeMethod(item(pitchMenu, 9), "toggle");
    QMetaObject::invokeMethod(item(pitchMenu, 9), "triggered");
    EXPECT_EQ(semitones, -3);
    EXPECT_EQ(checked(pitchMenu), QStringList{QStringLiteral("-3")});

    // Taking the record back is followed by a settle, unlike publishing above, where the checks
    // are read at once.
    key.clear(&owner);
    test::SongScreenScene::settle();
    // Without a record nothing is checked, not even 100% or the original pitch.
    EXPECT_EQ(checked(speedMenu), QStringList{});
    EXPECT_EQ(checked(pitchMenu), QStringList{});
}

}  // namespace
}  // namespace harmolade
