// A video song's control bar, speed list and find-your-copy sheet, offscreen: they load without a
// word from QML, show what the video part says, take the layout that fits, and hand clicks back to it.

#include <cmath>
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

// The bar along the bottom of a window, so that the speed list opens above it.
const char* kHost = R"(
import QtQuick
import Harmolade.Shell
import Harmolade.Song

Rectangle {
    id: host
    property var screen: null
    color: Theme.surface
    VideoSongBar {
        objectName: "bar"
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
        // This follows the tree of drawn items, which can differ from the tree of owned objects
        // that findChild searches. A child is added before its own children, and the starting item
        // is left out.
        into << child;
        collectItems(child, into);
    }
}

// Shows the bar in a 900 by 500 window for a video song with a tab. A test that needs the song
// without a tab calls open again with false.
class VideoViews : public ::testing::Test {
protected:
    void SetUp() override {
        // This must be set before open, because the screen takes its environment when the scene
        // opens it. The environment holds only a pointer to sheets, which is declared before
        // screen and so outlives it.
        scene.adjustEnv = [this](SongScreenEnv& env) { env.findSongs = &sheets; };
        open(true);
    }
    void TearDown() override {
        // The root object was made by the view's engine, so it goes before the view does. The
        // messages are read after both, so those from the teardown count too.
        owner.reset();
        view.reset();
        // The offscreen platform says what it cannot do for a window (a sheet made while it shows).
        QStringList ours;
        for (const QString& message : warnings.messages())
            if (!message.startsWith(QStringLiteral("This plugin does not support"))) ours << message;
        EXPECT_TRUE(ours.isEmpty()) << ours.join('\n').toStdString();
    }

    // Can be called again within a test. It rebuilds the whole QML tree, so references taken
    // earlier from item or object are no longer valid afterwards.
    void open(bool withTab) {
        // The QML objects refer to the present screen, which is replaced further down, so they
        // have to be gone first.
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
        // The list is replaced, not added to: after a second open it holds only the song now
        // shown.
        services->library = {song};
        screen = scene.open(song.id);
        SongScreenScene::settle();

        view = std::make_unique<QQuickView>();
        // Lets the engine find the Harmolade modules that the host text imports among the
        // program's built-in resources.
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->resize(900, 500);
        QQmlComponent component(view->engine());
        component.setData(kHost, QUrl(QStringLiteral("qrc:/tests/VideoHost.qml")));
        // The screen is passed in at creation, so the finished bindings start from it and not from
        // the null default in the host text. The URL given with the text above only names it and
        // serves as its base; no such resource is needed.
        owner.reset(component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(screen.get())}}));
        root = qobject_cast<QQuickItem*>(owner.get());
        ASSERT_NE(root, nullptr) << component.errorString().toStdString();
        // A component's object is not drawn until it has a parent item in a window. This sets only
        // the visual parent; owner still owns the object. Nothing ties its size to the view, so
        // the tests can change its width alone.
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
    // For popups and windows, which are not items and so cannot be found through item.
    QObject& object(const char* name) {
        auto* found = root->findChild<QObject*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // The click goes to the window the target is in, at its middle in that window's coordinates.
    // The short spin lets bindings and layouts catch up before the caller checks anything.
    static void click(QQuickItem& target) {
        const QPointF middle = target.mapToScene(QPointF(target.width() / 2, target.height() / 2));
        QTest::mouseClick(target.window(), Qt::LeftButton, {}, middle.toPoint());
        test::spinEvents(20ms);
    }
    // Looked up through the screen on each call, so it stays right after open has replaced the
    // screen.
    SongVideo& part() { return *screen->songVideo(); }

    test::CollectedWarnings warnings;
    SongScreenScene scene;
    test::TemporaryFolder temporary;
    std::shared_ptr<test::FakeFindSongServices> services = std::make_shared<test::FakeFindSongServices>(temporary.path());
    // Built from services and the scene's scheduler, so it has to be declared after both.
    FindSongSheets sheets{services, scene.scheduler};
    std::unique_ptr<SongScreen> screen;
    std::unique_ptr<QQuickView> view;
    // Declared after view, so that it is destroyed before the engine that made its object, even
    // without TearDown.
    std::unique_ptr<QObject> owner;
    QQuickItem* root = nullptr;
};

TEST_F(VideoViews, TheBarShowsTheSpeedButtonForTwoRatesAndTheSyncControlForATab) {
    // Until the page has reported its rates there is nothing to choose from, so the button is
    // hidden at first.
    EXPECT_FALSE(item("videoSpeedButton").isVisible());
    EXPECT_TRUE(item("videoSyncButton").isVisible());
    screen->video()->pageReportedRates({0.5F, 1.0F, 1.5F});
    EXPECT_TRUE(item("videoSpeedButton").isVisible());
    EXPECT_EQ(item("videoFeatureTitle").property("text").toString(), "Want all the features?");
    EXPECT_EQ(item("videoFeatureDetail").property("text").toString(), "Bring your own audio to unlock everything");
    EXPECT_EQ(item("findYourCopyButton").property("text").toString(), "Find your copy");
    EXPECT_FALSE(item("videoFeatureTitle").property("truncated").toBool());

    // The explainer sits above the controls, the help button at its trailing edge, 32 points.
    QQuickItem& explainer = item("videoFeaturesExplainer");
    QQuickItem& controls = item("videoBarControls");
    // The explainer's lower edge plus a gap of 12 points must not pass the upper edge of the
    // controls; the half point allows for rounding.
    EXPECT_LE(explainer.mapToScene(QPointF(0, explainer.height())).y() + 12,
              controls.mapToScene(QPointF(0, 0)).y() + 0.5);
    QQuickItem& help = item("videoHelpButton");
    EXPECT_EQ(help.width(), 32);
    EXPECT_NEAR(help.mapToScene(QPointF(help.width(), 0)).x(), root->width(), 0.5);

    // In a narrow window the explainer's lines wrap rather than being cut short.
    root->setWidth(240);
    test::spinEvents(20ms);
    EXPECT_FALSE(item("videoFeatureDetail").property("truncated").toBool());
    // Text that is not truncated could still be a single line running out of its item; more than
    // one line shows that it wrapped.
    EXPECT_GT(item("videoFeatureDetail").property("lineCount").toInt(), 1);

    open(false);
    EXPECT_FALSE(item("videoSyncButton").isVisible());
}

// The controls row takes the first layout that fits: the button with its icon beside the tools, its
// text alone beside them, or the button above the tools. In each, everything lies inside the bar.
TEST_F(VideoViews, TheControlsRowTakesTheFirstLayoutThatFits) {
    // The speed button appears only once rates are reported, and the tools have to include it
    // before their widths are read.
    screen->video()->pageReportedRates({0.5F, 1.0F, 1.5F});
    test::spinEvents(20ms);
    QQuickItem& controls = item("videoBarControls");
    QQuickItem& button = item("findYourCopyButton");
    QQuickItem& tools = item("videoTools");
    // Layouts give whole points.
    const double withIcon = std::ceil(controls.property("withIconWidth").toDouble());
    // Rounding up keeps the cases on the right side of each limit. If the text needed 300.4
    // points, textOnly would be 301, which fits, and 301 - 1 = 300 would not.
    const double textOnly = std::ceil(controls.property("textOnlyWidth").toDouble());
    // Both limits are whole numbers, so with withIcon above textOnly the case one point short of
    // the icon still has room for the text. If they were equal, the cases would contradict one
    // another.
    ASSERT_GT(withIcon, textOnly);
    ASSERT_GT(textOnly, button.implicitWidth());

    struct Case {
        const char* name;
        double width;
        const char* layout;
        bool icon;
        // Stacked puts the button on a line of its own, so its icon comes back although the row is
        // narrower than in the text-only cases.
        bool toolsBelow;
    };
    const Case cases[] = {
        {"wide", 900, "withIcon", true, false},
        {"just wide enough for the icon", withIcon, "withIcon", true, false},
        {"a point short of the icon", withIcon - 1, "textOnly", false, false},
        {"just wide enough for the text", textOnly, "textOnly", false, false},
        {"a point short of the text", textOnly - 1, "stacked", true, true},
        {"narrow", 200, "stacked", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the host item changes width. The bar is anchored to both its sides and follows,
        // while the window stays 900 points wide.
        root->setWidth(c.width);
        test::spinEvents(20ms);
        EXPECT_EQ(controls.width(), c.width);
        EXPECT_EQ(controls.property("chosenLayout").toString(), c.layout);
        auto* label = qvariant_cast<QQuickItem*>(button.property("contentItem"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("display").toInt(), c.icon ? 2 /* TextBesideIcon */ : 1 /* TextOnly */);
        // Both rectangles are mapped into the controls row, since their own coordinates cannot be
        // compared.
        const QRectF buttonRect = button.mapRectToItem(&controls, QRectF(0, 0, button.width(), button.height()));
        const QRectF toolsRect = tools.mapRectToItem(&controls, QRectF(0, 0, tools.width(), tools.height()));
        EXPECT_GE(button.width(), button.implicitWidth()) << "the button's text is never squeezed";
        if (c.toolsBelow) {
            // Stacked, the tools start at least 10 points below the button and at the row's left
            // edge. Otherwise, in the other branch, they start 10 points to its right and overlap
            // it in height.
            EXPECT_GE(toolsRect.top(), buttonRect.bottom() + 10 - 0.5);
            EXPECT_EQ(toolsRect.left(), 0);
        } else {
            EXPECT_GE(toolsRect.left(), buttonRect.right() + 10 - 0.5);
            EXPECT_LT(toolsRect.top(), buttonRect.bottom());
        }
        EXPECT_LE(toolsRect.right(), controls.width() + 0.5);
        EXPECT_LE(buttonRect.right(), controls.width() + 0.5);
        // The speed button keeps to the tools' trailing edge.
        QQuickItem& speed = item("videoSpeedButton");
        EXPECT_NEAR(speed.mapToItem(&controls, QPointF(speed.width(), 0)).x(), toolsRect.right(), 0.5);
        // The row must be tall enough to hold the tools, or the stacked ones would stick out of
        // the bar.
        EXPECT_GE(controls.height(), toolsRect.bottom() - 0.5);
    }
}

TEST_F(VideoViews, TheHelpButtonOpensTheExplanationAndClosingItClearsTheFlag) {
    // The popup object exists before it is opened, so it can be looked up first and watched
    // through both openings.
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
    // The popup closes itself on an outside click and must pass that on to the video part, where
    // the second click then has to raise the flag again.
    ASSERT_TRUE(test::waitUntil([&] { return !part().explainingVideo(); }, 5s));
    click(item("videoHelpButton"));
    EXPECT_TRUE(part().explainingVideo());
    ASSERT_TRUE(test::waitUntil([&] { return popup.property("opened").toBool(); }, 5s));
}

TEST_F(VideoViews, TheSpeedListOpensAboveTheButtonAndARowAsksThePage) {
    screen->video()->pageReportedRates({0.5F, 1.0F, 1.5F});
    // 0.75 is not among the three rates reported above. The button shows it all the same, since it
    // follows the rate the page reports.
    screen->video()->pageReportedRate(0.75F);
    test::spinEvents(20ms);
    auto* full = item("videoSpeedButton").findChild<QQuickItem*>(QStringLiteral("videoSpeedFull"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->property("text").toString(), "75%");
    EXPECT_TRUE(full->property("on").toBool());
    // The window is 500 points high, so less than 100 points are left below the button's top, and
    // the list has to open above it.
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
        // Comparing the two truth values checks every row both ways: the 75% row must be marked as
        // current, and no other row may be.
        EXPECT_EQ(row->property("current").toBool(), row->property("percentText").toString() == "75%");
    }
    ASSERT_NE(fiftyFive, nullptr);
    QMetaObject::invokeMethod(fiftyFive, "clicked");  // the row may lie outside the scrolled view
    // A row sends the page a script and leaves it to the page to report the new rate. The rate
    // asked for, 0.55, is not one of those reported either.
    EXPECT_EQ(screen->video()->scripts().last(), "setRate(0.55)");
    EXPECT_FALSE(part().showingVideoSpeeds());
    EXPECT_TRUE(test::waitUntil([&] { return !list.property("visible").toBool(); }, 5s));
}

TEST_F(VideoViews, FindYourCopyOpensTheFindSheetForThisSong) {
    click(item("findYourCopyButton"));
    EXPECT_TRUE(part().findingCopy());
    // The sheet is itself the window here, so it is looked up by name and cast without going
    // through an item property.
    auto* window = qobject_cast<QQuickWindow*>(&object("findCopySheet"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }, 5s));
    EXPECT_EQ(window->modality(), Qt::WindowModal);
    // Found by its C++ type among the objects the window owns, which needs no object name.
    auto* model = window->findChild<FindSongModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->replacing());
    EXPECT_EQ(model->title(), "Find your copy");

    // Closing the window directly must clear the part's flag as well, as with the explanation
    // popup.
    window->close();
    EXPECT_TRUE(test::waitUntil([&] { return !part().findingCopy(); }, 5s));
}

}  // namespace
}  // namespace harmolade
