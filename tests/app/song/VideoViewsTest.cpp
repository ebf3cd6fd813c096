// A video song's control row, speed list and find-your-copy sheet, offscreen: they load without a
// word from QML, show what the video part says, and hand clicks back to it.

#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/finding/FindSongModel.h"
#include "app/finding/FindSongSheets.h"
#include "app/song/video/SongVideo.h"
#include "app/web/YouTubeVideoController.h"
#include "tests/app/finding/FakeFindSongServices.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using namespace std::chrono_literals;
using test::SongScreenScene;

// The row along the bottom of a window, so that the speed list opens above it.
const char* kHost = R"(
import QtQuick
import Harmolade.Shell
import Harmolade.Song

Rectangle {
    id: host
    property var screen: null
    color: Theme.surface
    VideoControls {
        objectName: "row"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        screen: host.screen
    }
    VideoSheets { objectName: "sheets"; screen: host.screen }
}
)";

void collectItems(QQuickItem* item, QList<QQuickItem*>& into) {
    for (auto* child : item->childItems()) {
        into << child;
        collectItems(child, into);
    }
}

class VideoViews : public ::testing::Test {
protected:
    void SetUp() override {
        scene.adjustEnv = [this](SongScreenEnv& env) { env.findSongs = &sheets; };
        open(true);
    }
    void TearDown() override {
        owner.reset();
        view.reset();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    }

    void open(bool withTab) {
        owner.reset();
        view.reset();
        const Song song = scene.addSong(
            [withTab](Song& s) {
                s.audioFileName.clear();
                s.youtubeID = "dQw4w9WgXcQ";
                s.stemsReady = false;
                if (!withTab) s.tabFileName.reset();
            },
            {});
        services->library = {song};
        screen = scene.open(song.id);
        SongScreenScene::settle();

        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->resize(900, 500);
        QQmlComponent component(view->engine());
        component.setData(kHost, QUrl(QStringLiteral("qrc:/tests/VideoHost.qml")));
        owner.reset(component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(screen.get())}}));
        root = qobject_cast<QQuickItem*>(owner.get());
        ASSERT_NE(root, nullptr) << component.errorString().toStdString();
        root->setParentItem(view->contentItem());
        root->setSize(QSizeF(900, 500));
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        test::spinEvents(20ms);
    }

    QQuickItem& item(const char* name) {
        auto* found = root->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QObject& object(const char* name) {
        auto* found = root->findChild<QObject*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    static void click(QQuickItem& target) {
        const QPointF middle = target.mapToScene(QPointF(target.width() / 2, target.height() / 2));
        QTest::mouseClick(target.window(), Qt::LeftButton, {}, middle.toPoint());
        test::spinEvents(20ms);
    }
    SongVideo& part() { return *screen->songVideo(); }

    test::CollectedWarnings warnings;
    SongScreenScene scene;
    test::TemporaryFolder temporary;
    std::shared_ptr<test::FakeFindSongServices> services = std::make_shared<test::FakeFindSongServices>(temporary.path());
    FindSongSheets sheets{services, scene.scheduler};
    std::unique_ptr<SongScreen> screen;
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<QObject> owner;
    QQuickItem* root = nullptr;
};

TEST_F(VideoViews, TheRowShowsTheSpeedButtonForTwoRatesAndTheSyncControlForATab) {
    EXPECT_FALSE(item("videoSpeedButton").isVisible());
    EXPECT_TRUE(item("videoSyncButton").isVisible());
    screen->video()->pageReportedRates({0.5F, 1.0F, 1.5F});
    EXPECT_TRUE(item("videoSpeedButton").isVisible());
    EXPECT_EQ(item("videoFeatureTitle").property("text").toString(), "Want all the features?");
    EXPECT_EQ(item("videoFeatureDetail").property("text").toString(), "Bring your own audio to unlock everything");
    EXPECT_EQ(item("findYourCopyButton").property("text").toString(), "Find your copy");
    EXPECT_FALSE(item("videoFeatureTitle").property("truncated").toBool());
    EXPECT_GT(item("videoFeatureTitle").width(), 100);

    // With too little room the note's lines are cut short, never wrapped.
    root->setWidth(520);
    test::spinEvents(20ms);
    EXPECT_TRUE(item("videoFeatureDetail").property("truncated").toBool());
    EXPECT_EQ(item("videoFeatureDetail").property("lineCount").toInt(), 1);
    EXPECT_GE(item("findYourCopyButton").width(), item("findYourCopyButton").implicitWidth());

    open(false);
    EXPECT_FALSE(item("videoSyncButton").isVisible());
}

TEST_F(VideoViews, ThePlayButtonAsksThePageAndItsSymbolFollowsTheReport) {
    QQuickItem& play = item("videoPlayButton");
    click(play);
    EXPECT_EQ(screen->video()->scripts().last(), "if (player && player.playVideo) player.playVideo();");
    EXPECT_EQ(item("videoPlaySymbol").property("symbol").toString(), "play.circle.fill");
    EXPECT_EQ(part().playAccessibleName(), "Play");
    screen->video()->pageReportedPlaying(true);
    EXPECT_EQ(item("videoPlaySymbol").property("symbol").toString(), "pause.circle.fill");
    click(play);
    EXPECT_EQ(screen->video()->scripts().last(), "pause()");
}

TEST_F(VideoViews, TheHelpButtonOpensTheExplanationAndClosingItClearsTheFlag) {
    QObject& popup = object("videoLimitsPopup");
    click(item("videoHelpButton"));
    EXPECT_TRUE(part().explainingVideo());
    ASSERT_TRUE(test::waitUntil([&] { return popup.property("opened").toBool(); }, 5s));
    auto* text = qvariant_cast<QQuickItem*>(popup.property("contentItem"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->property("text").toString().startsWith("YouTube's terms of service don't allow"));
    EXPECT_EQ(text->width(), 280);

    // A click outside closes it; a second click on the button opens it again.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(test::waitUntil([&] { return !part().explainingVideo(); }, 5s));
    click(item("videoHelpButton"));
    EXPECT_TRUE(part().explainingVideo());
    ASSERT_TRUE(test::waitUntil([&] { return popup.property("opened").toBool(); }, 5s));
}

TEST_F(VideoViews, TheSpeedListOpensAboveTheButtonAndARowAsksThePage) {
    screen->video()->pageReportedRates({0.5F, 1.0F, 1.5F});
    screen->video()->pageReportedRate(0.75F);
    test::spinEvents(20ms);
    auto* full = item("videoSpeedButton").findChild<QQuickItem*>(QStringLiteral("videoSpeedFull"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->property("text").toString(), "75%");
    EXPECT_TRUE(full->property("on").toBool());
    EXPECT_GT(part().videoSpeedTop(), 400);

    click(*full);
    ASSERT_TRUE(part().showingVideoSpeeds());
    QObject& list = object("videoSpeedList");
    ASSERT_TRUE(test::waitUntil([&] { return list.property("opened").toBool(); }, 5s));
    EXPECT_EQ(list.property("width").toReal(), 220);
    EXPECT_EQ(list.property("height").toReal(), part().speedListHeight());
    EXPECT_LT(part().videoSpeedsHeight(), 1e6);  // measured

    QList<QQuickItem*> items;
    collectItems(qvariant_cast<QQuickItem*>(list.property("contentItem")), items);
    QList<QQuickItem*> rows;
    for (auto* child : items)
        if (child->metaObject()->indexOfProperty("percentText") >= 0) rows << child;
    ASSERT_EQ(rows.size(), 11);
    QQuickItem* fiftyFive = nullptr;
    for (auto* row : rows) {
        if (row->property("percentText").toString() == "55%") fiftyFive = row;
        EXPECT_EQ(row->property("current").toBool(), row->property("percentText").toString() == "75%");
    }
    ASSERT_NE(fiftyFive, nullptr);
    QMetaObject::invokeMethod(fiftyFive, "clicked");  // the row may lie outside the scrolled view
    EXPECT_EQ(screen->video()->scripts().last(), "setRate(0.55)");
    EXPECT_FALSE(part().showingVideoSpeeds());
    EXPECT_TRUE(test::waitUntil([&] { return !list.property("visible").toBool(); }, 5s));
}

TEST_F(VideoViews, FindYourCopyOpensTheFindSheetForThisSong) {
    click(item("findYourCopyButton"));
    EXPECT_TRUE(part().findingCopy());
    auto* window = qobject_cast<QQuickWindow*>(&object("findCopySheet"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }, 5s));
    EXPECT_EQ(window->modality(), Qt::WindowModal);
    auto* model = window->findChild<FindSongModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->replacing());
    EXPECT_EQ(model->title(), "Find your copy");

    window->close();
    EXPECT_TRUE(test::waitUntil([&] { return !part().findingCopy(); }, 5s));
}

}  // namespace
}  // namespace harmolade
