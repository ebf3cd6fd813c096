// The assembled application as `main` puts it together, with the build's own addresses of the video
// service and the tab site and no network: every request, Qt's and the web views', goes to a proxy on
// this computer that refuses it. At each window size a video song's row keeps its placeholder, the
// video song says it couldn't load its video, and the tab browser says in the page's place that its
// search couldn't load, with a way to try again in the theme's look; none of it prints a warning. One
// picture each.

#include <chrono>
#include <string>

#include <QNetworkProxy>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "app/shell/SongLibrary.h"
#include "app/song/SongScreen.h"
#include "app/song/tabs/SongTabs.h"
#include "app/song/tabs/TabBrowserStart.h"
#include "tests/app/application/AppWalk.h"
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

// The row of the song of this title in the library's list, or null.
QQuickItem* songRow(QQuickWindow& window, const QString& title) {
    for (QQuickItem* item : allItems(window.contentItem()))
        if (item->objectName() == QStringLiteral("songRow") && reallyVisible(*item))
            for (QQuickItem* text : allItems(item))
                if (text->property("text").toString() == title) return item;
    return nullptr;
}

// The cover of a row: its image's status (as Image numbers them) and whether the placeholder shows.
QQuickItem* partOf(QQuickItem& row, const char* name) {
    for (QQuickItem* item : allItems(&row))
        if (item->objectName() == QLatin1String(name)) return item;
    return nullptr;
}

TEST(OfflineWalkTest, WithTheBuildsAddressesAndNoNetworkTheWindowSaysWhatFailedWithoutAWarning) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    // The build's own search page, which the shared test set-up points at a closed port of this computer.
    qunsetenv("HARMOLADE_TAB_SITE_SEARCH_PAGE");
    for (const char* address : {"HARMOLADE_YOUTUBE_THUMBNAILS", "HARMOLADE_YOUTUBE_IFRAME_API"})
        ASSERT_FALSE(qEnvironmentVariableIsSet(address)) << address << " is set: the walk is for the build's own addresses";
    // No network: a proxy that refuses every connection, which the web views take over from Qt.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), FakeHttpServer::refusingUrl().port()));
    DummySoundServer sound(44100);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    TemporaryFolder files;
    qputenv("HARMOLADE_RESOURCES", QByteArray::fromStdString(makeWalkResourceFolder(files / "resources", {"htdemucs.onnx", "beat_this.onnx", "chordnet.onnx"}).string()));
    CollectedWarnings warnings;

    AssembledApplication app;
    QQuickWindow* window = app.start();
    ASSERT_NE(window, nullptr);
    window->resize(1100, 720);
    ASSERT_TRUE(skipToLibrary());
    ASSERT_TRUE(waitUntil([&] { return app.harmolade.library().songs().size() == 1; }, 60s));
    const QString tutorial = QString::fromStdString(app.harmolade.library().songs().front().title);
    const QString videoTitle = QStringLiteral("A Video Song");
    ASSERT_TRUE(app.harmolade.library().addVideo("dQw4w9WgXcQ", videoTitle.toStdString(), std::nullopt));

    for (const QSize size : {QSize(900, 600), QSize(1100, 720), QSize(1400, 900)}) {
        const QString sizeName = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(sizeName.toStdString());
        window->resize(size);
        ASSERT_TRUE(waitUntil([&] { return window->size() == size; }, 10s));
        warnings.clear();

        // The video song's cover can't be had: its row keeps the placeholder.
        QQuickItem* videoRow = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            videoRow = songRow(*window, videoTitle);
            QQuickItem* image = videoRow ? partOf(*videoRow, "image") : nullptr;
            return image && image->property("status").toInt() == 3;
        }, 30s)) << "the video song's cover did not fail";
        EXPECT_TRUE(partOf(*videoRow, "placeholder")->isVisible());
        saveScreenshot(*window, QStringLiteral("offline-%1-library").arg(sizeName));

        // The video song: its player can't load, and says so.
        click(*videoRow);
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem* text = shownNamed(QStringLiteral("videoErrorText"));
            return text && text->property("text").toString() == QStringLiteral("Couldn't load the video. Check your connection.");
        }, 60s)) << "the video song said nothing of its video";
        spinEvents(500ms);
        saveScreenshot(*window, QStringLiteral("offline-%1-video-song").arg(sizeName));

        // The tab browser on the tutorial song: its search page can't load, said in the page's place.
        click(*songRow(*window, tutorial));
        SongScreen* screen = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            screen = window->findChild<SongScreen*>();
            return screen && !screen->isVideoOnly() && shownObject(QStringLiteral("speedTaps")) != nullptr;
        }, 60s));
        screen->tabs()->setTabBrowser(TabBrowserStart{Uuid::random(), std::nullopt});
        QQuickItem* failure = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (failure = shownNamed(QStringLiteral("pageFailureText"))) != nullptr; }, 60s))
            << "the tab browser said nothing of its page";
        EXPECT_EQ(failure->property("text").toString(), QStringLiteral("Couldn't load the page. Check your connection."));
        EXPECT_NE(shownNamed(QStringLiteral("tryAgain")), nullptr);
        spinEvents(500ms);
        EXPECT_TRUE(controlsOfTheDefaultStyle().isEmpty()) << controlsOfTheDefaultStyle().join(QStringLiteral("; ")).toStdString();
        saveScreenshot(*failure->window(), QStringLiteral("offline-%1-tab-browser").arg(sizeName));
        QQuickWindow* sheet = failure->window();
        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !sheet->isVisible(); }, 5s));
        window->requestActivate();
        spinEvents(500ms);

        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    }
    window->close();
    spinEvents(500ms);
    qunsetenv("HARMOLADE_RESOURCES");
}

}  // namespace
