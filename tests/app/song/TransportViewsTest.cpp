// The transport row's controls and the transport's sheets, offscreen: they load without a word from
// QML, show what the transport says, and hand clicks, long presses and keys back to it.

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/playback/StemPlayer.h"
#include "app/song/transport/SongTransport.h"
#include "tests/app/song/TransportHost.h"
#include "tests/app/song/TransportScene.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using test::TransportHost;

// Every item drawn under an item (Qt Quick's item tree, not the object tree).
void collectItems(QQuickItem* item, QList<QQuickItem*>& into) {
    // Depth-first: a child goes into the list before its own children, and the item passed in is
    // not added itself.
    for (auto* child : item->childItems()) {
        into << child;
        collectItems(child, into);
    }
}
// A popup is not an item, so the search starts from the item in its contentItem property. An
// object without such a property, or with a null one, gives an empty list. The content item itself
// is not in the result.
QList<QQuickItem*> itemsUnder(QObject& popupOrItem) {
    auto* top = qvariant_cast<QQuickItem*>(popupOrItem.property("contentItem"));
    QList<QQuickItem*> items;
    if (top) collectItems(top, items);
    return items;
}
// Gives the first match in the order collectItems walks the items, or null if nothing carries the
// name, so a test checks the result before it looks inside.
QQuickItem* named(QObject& popup, const QString& name) {
    for (auto* item : itemsUnder(popup))
        if (item->objectName() == name) return item;
    return nullptr;
}

// Each test gets a fresh long song with its screen and its QML host, and passes only if nothing
// was collected in warnings by the time the host is gone.
class TransportViews : public ::testing::Test {
protected:
    void SetUp() override {
        screen = scene.openWithBars(scene.addLongSong(), test::TransportScene::repeatedBars());
        host = std::make_unique<TransportHost>(*screen);
    }
    void TearDown() override {
        // The host goes before the messages are read, so that anything QML says while its objects
        // are destroyed counts too.
        host.reset();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    }
    SongTransport& transport() { return *screen->transport(); }
    QQuickItem& item(const char* name) {
        auto* found = host->find<QQuickItem>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QObject& object(const char* name) {
        auto* found = host->find<QObject>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // Members are built in this order and destroyed in reverse: the warnings are collected from
    // before the scene exists, and the host, which is built on the screen, goes before it.
    test::CollectedWarnings warnings;
    test::TransportScene scene;
    std::unique_ptr<SongScreen> screen;
    std::unique_ptr<TransportHost> host;
};

TEST_F(TransportViews, TheLabelsFollowTheTransportInFullAndCompactForm) {
    QQuickItem& pitch = item("pitch");
    QQuickItem& compactPitch = item("compactPitch");
    EXPECT_EQ(pitch.property("text").toString(), "Pitch");
    EXPECT_EQ(compactPitch.property("text").toString(), "");
    EXPECT_EQ(compactPitch.property("symbol").toString(), "tuningfork");
    // Both forms follow the same value. At 0 the full button says "Pitch" and the compact one
    // shows only its symbol; at -3 both show the number, and the compact one gives up its symbol
    // for it.
    transport().setSemitones(-3);
    EXPECT_EQ(pitch.property("text").toString(), "-3");
    EXPECT_EQ(compactPitch.property("text").toString(), "-3");
    EXPECT_EQ(compactPitch.property("symbol").toString(), "");

    // The speed button shows its symbol where it has room and drops it where it has not.
    screen->player()->setRate(0.75F);
    // Both speed buttons hold children with the same object names, so each search starts from its
    // own button rather than from the host.
    auto* full = item("speed").findChild<QQuickItem*>(QStringLiteral("speedFull"));
    auto* narrow = item("narrowSpeed").findChild<QQuickItem*>(QStringLiteral("speedShort"));
    ASSERT_TRUE(full && narrow);
    EXPECT_TRUE(full->isVisible());
    EXPECT_TRUE(narrow->isVisible());
    // The narrow button still has the full form as a child. It is only hidden, which is why
    // findChild finds it.
    EXPECT_FALSE(item("narrowSpeed").findChild<QQuickItem*>(QStringLiteral("speedFull"))->isVisible());
    EXPECT_EQ(full->property("text").toString(), "75%");
    EXPECT_TRUE(full->property("on").toBool());

    screen->player()->seek(12.5);
    transport().loopBars(4, 5);
    auto* loopText = item("loop").findChild<QQuickItem*>(QStringLiteral("loopText"));
    ASSERT_NE(loopText, nullptr);
    // loopBars counts bars from 0 and the label counts from 1, so bars 4 and 5 read as 5 and 6.
    EXPECT_EQ(loopText->property("text").toString(), "Bars 5–6");
    EXPECT_TRUE(item("compactLoop").findChild<QQuickItem*>(QStringLiteral("loopCross"))->isVisible());
    EXPECT_FALSE(item("compactLoop").findChild<QQuickItem*>(QStringLiteral("loopText"))->isVisible());
    // With a loop set, a click on the button takes the loop away instead of choosing a new one.
    TransportHost::click(item("loop"));
    EXPECT_FALSE(screen->player()->loop());
}

TEST_F(TransportViews, ALongPressOpensTheTrainerOnlyAndEscapeClosesIt) {
    TransportHost::hold(item("speed"), 650);
    EXPECT_TRUE(transport().showingTrainer());
    // The release that ends the hold must not count as a click as well, or the speed list would
    // open along with the trainer.
    EXPECT_FALSE(transport().showingSpeeds());

    // The sheet's window is reached through the item property of trainerSheet, which holds an
    // object only while the trainer shows.
    auto* trainer = qvariant_cast<QObject*>(object("trainerSheet").property("item"));
    auto* window = qobject_cast<QQuickWindow*>(trainer);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_GE(window->width(), 480);
    // Its 520 points, fitted into the 520-point window with 12 points to spare above and below.
    EXPECT_EQ(window->height(), 520 - 2 * 12);
    EXPECT_EQ(window->modality(), Qt::WindowModal);
    // Qt Quick hands keys to the item with active focus, which needs an active window, so the test
    // waits for that before it sends Escape.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !transport().showingTrainer(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(transport().speedLongPressed());
    // The property still has its object type but holds null, so the window has been unloaded and
    // not merely hidden.
    EXPECT_EQ(object("trainerSheet").property("item"), QVariant::fromValue<QObject*>(nullptr));
}

TEST_F(TransportViews, AClickOpensTheSpeedListAndARowSetsTheSpeedAndClosesIt) {
    // A row shows one of its speed buttons' forms; a hidden one keeps its list closed.
    item("narrowSpeed").setVisible(false);
    auto* hiddenList = item("narrowSpeed").findChild<QObject*>(QStringLiteral("speedList"));
    ASSERT_NE(hiddenList, nullptr);
    TransportHost::click(item("speed"));
    ASSERT_TRUE(transport().showingSpeeds());
    QObject& list = *item("speed").findChild<QObject*>(QStringLiteral("speedList"));
    // The opened property turns true only when the popup's enter transition is over, later than
    // visible does.
    ASSERT_TRUE(test::waitUntil([&] { return list.property("opened").toBool(); }, std::chrono::seconds(5)));
    EXPECT_EQ(list.property("width").toReal(), 220);
    EXPECT_FALSE(hiddenList->property("visible").toBool());

    QList<QQuickItem*> rows;
    for (auto* child : itemsUnder(list))
        if (child->metaObject()->indexOfProperty("percentText") >= 0) rows << child;
    ASSERT_EQ(rows.size(), 11);
    // The rows are recognised by their percentText property, and the one to click by its text, so
    // the test does not depend on their order.
    QQuickItem* seventyFive = nullptr;
    for (auto* row : rows)
        if (row->property("percentText").toString() == "75%") seventyFive = row;
    ASSERT_NE(seventyFive, nullptr);
    TransportHost::click(*seventyFive);
    EXPECT_EQ(screen->player()->rate(), 0.75F);
    EXPECT_FALSE(transport().showingSpeeds());
    // The transport's flag falls at once, but the popup stays visible until its exit transition
    // ends, hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return !list.property("visible").toBool(); }, std::chrono::seconds(5)));
}

TEST_F(TransportViews, ThePitchMenuListsTheTunerAndThirteenHalfStepsAndTheTunerIsAWindow) {
    // Playback runs first, so that the check further down that the tuner stopped it means
    // something.
    screen->player()->play(false);
    TransportHost::click(item("pitch"));
    QObject& menu = object("pitchMenu");
    ASSERT_TRUE(test::waitUntil([&] { return menu.property("opened").toBool(); }, std::chrono::seconds(5)));
    // The tuner, a separator, the picker's title, the thirteen entries and the footer.
    EXPECT_EQ(menu.property("count").toInt(), 17);
    // In that order: the title above the entries, +6 first.
    const auto itemAt = [&menu](int index) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(&menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    };
    EXPECT_EQ(itemAt(3), named(menu, QStringLiteral("pitchEntry0")));
    EXPECT_EQ(itemAt(15), named(menu, QStringLiteral("pitchEntry12")));
    // The entries go down from +6 by one half step each, so entry 4 is 6 - 4 = +2.
    auto* entry = named(menu, QStringLiteral("pitchEntry4"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->property("text").toString(), "+2 semitones");

    auto* tuner = named(menu, QStringLiteral("tunerItem"));
    ASSERT_NE(tuner, nullptr);
    TransportHost::click(*tuner);
    EXPECT_TRUE(transport().showingTuner());
    EXPECT_FALSE(screen->player()->isPlaying());
    auto* window = qobject_cast<QQuickWindow*>(qvariant_cast<QObject*>(object("tunerSheet").property("item")));
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->width(), 480);
    EXPECT_GE(window->height(), 480);
    // Closing the window itself, not through the transport, must still bring the transport's flag
    // down.
    window->close();
    EXPECT_TRUE(test::waitUntil([&] { return !transport().showingTuner(); }, std::chrono::seconds(5)));
}

TEST_F(TransportViews, TheClicksMenuSwitchesTheSettings) {
    TransportHost::click(item("clicks"));
    QObject& menu = object("clicksMenu");
    ASSERT_TRUE(test::waitUntil([&] { return menu.property("opened").toBool(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(named(menu, QStringLiteral("footPedal"))->isVisible()) << "a keyboard is connected";
    TransportHost::click(*named(menu, QStringLiteral("countInToggle")));
    EXPECT_TRUE(transport().countIn());
    // One click on the toggle has to reach both the transport's setting and the pill on the button
    // that opened the menu.
    EXPECT_TRUE(item("clicks").findChild<QQuickItem*>(QStringLiteral("clicksPill"))->property("on").toBool());
}

}  // namespace
}  // namespace harmolade
