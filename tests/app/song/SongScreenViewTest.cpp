// The song screen's view, loaded offscreen as the library window's detail pane will show it: it makes
// its screen from the factory, opens the song, and closes it when it goes.

#include <memory>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/TabWebView.h"
#include "app/song/SongScreenFactory.h"
#include "tests/app/song/RecordingParts.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using test::SongScreenScene;

QStringList gMessages;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) gMessages << message;
}

TEST(SongScreenView, OpensTheSongOfItsIdAndClosesItWhenItGoes) {
    SongScreenScene scene;
    test::SeamLog log;
    scene.parts = test::recordingParts(log);
    const Song song = scene.addSong();
    SongScreenFactory factory(scene.env());

    gMessages.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setInitialProperties({{QStringLiteral("screens"), QVariant::fromValue(&factory)},
                                {QStringLiteral("songId"), QString::fromStdString(song.id.toString())}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1000, 700);
    view->setSource(QUrl(QStringLiteral("qrc:/Harmolade/Song/SongScreenView.qml")));
    ASSERT_EQ(view->status(), QQuickView::Ready) << gMessages.join('\n').toStdString();
    view->show();
    SongScreenScene::settle();

    auto* screen = qvariant_cast<SongScreen*>(view->rootObject()->property("screen"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->song().id, song.id);
    EXPECT_EQ(scene.analytics.events(), std::vector<std::string>{"song_opened"});
    auto* notation = view->rootObject()->findChild<TabWebView*>(QStringLiteral("notation"));
    ASSERT_NE(notation, nullptr);
    EXPECT_EQ(notation->controller(), screen->tab());

    // A notice shows under the notation.
    screen->showNote(QStringLiteral("Tab synced to the recording"));
    auto* notice = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->property("text").toString(), QStringLiteral("Tab synced to the recording"));

    log.clear();
    view.reset();
    SongScreenScene::settle();
    qInstallMessageHandler(previous);
    EXPECT_EQ(log, test::SeamLog{"practice.savePractice()"});
    EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join('\n').toStdString();
}

TEST(SongScreenView, AnotherSongIdMakesANewScreen) {
    SongScreenScene scene;
    const Song first = scene.addSong();
    const Song second = scene.addSong([](Song& s) { s.title = "Second"; });
    SongScreenFactory factory(scene.env());

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setInitialProperties({{QStringLiteral("screens"), QVariant::fromValue(&factory)},
                               {QStringLiteral("songId"), QString::fromStdString(first.id.toString())}});
    view.setSource(QUrl(QStringLiteral("qrc:/Harmolade/Song/SongScreenView.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    QPointer<SongScreen> firstScreen = qvariant_cast<SongScreen*>(view.rootObject()->property("screen"));
    ASSERT_TRUE(firstScreen);

    // The shown song closes at once and the next one opens in a later turn of the event loop, on a
    // timer, so that the window never waits for both in one step.
    view.rootObject()->setProperty("songId", QString::fromStdString(second.id.toString()));
    EXPECT_EQ(qvariant_cast<SongScreen*>(view.rootObject()->property("screen")), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return firstScreen.isNull(); })) << "the closed screen stayed";
    ASSERT_TRUE(test::waitUntil([&] { return qvariant_cast<SongScreen*>(view.rootObject()->property("screen")) != nullptr; }));
    auto* secondScreen = qvariant_cast<SongScreen*>(view.rootObject()->property("screen"));
    EXPECT_EQ(secondScreen->title(), "Second");

    // An id the library does not hold shows no screen.
    view.rootObject()->setProperty("songId", QStringLiteral("not an id"));
    EXPECT_EQ(qvariant_cast<SongScreen*>(view.rootObject()->property("screen")), nullptr);
}

}  // namespace
}  // namespace harmolade
