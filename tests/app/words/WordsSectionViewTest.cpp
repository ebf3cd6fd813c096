// The words section in a window, offscreen: it loads without warnings, its switches follow and change
// the settings, and "Show swear words" puts the age question and shows why swear words stay hidden.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/words/SelfDeclaredAgeRange.h"
#include "app/words/WordsSettings.h"
#include "tests/app/words/WordsStoreFixture.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using test::WordsStoreFixture;

// Clicks through the words section in an offscreen window and checks both ends: what the QML items
// show and what the settings hold. The class builds the scene from the inside out, first the
// store, then the settings object, then the window bound to it. Tests find items by object name
// and wait for a popup to be fully open before clicking in it. Warnings are collected from before
// the scene is built until the last check, so loading is covered as well.
class WordsSectionView {
public:
    // The store must exist before the settings object, which is built on a reference to it. A QML
    // error is only an EXPECT, as gtest's ASSERT macros cannot be used in a constructor; the
    // window then stays null.
    explicit WordsSectionView(bool speech = true) {
        fixture.makeStore(speech);
        fixture.settle();
        settings = std::make_unique<WordsSettings>(*fixture.store, fixture.settings, fixture.analytics.analytics, ages);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Harmolade.Shell\nimport Harmolade.Words\n"
                          "ThemedWindow { id: shown; width: 480; height: 320; property var settings\n"
                          "  WordsSection { objectName: \"section\"; x: 20; y: 20; width: 440; settings: shown.settings } }",
                          QUrl(QStringLiteral("qrc:/words-section-test.qml")));
        root.reset(component.createWithInitialProperties(
            {{"settings", QVariant::fromValue(static_cast<QObject*>(settings.get()))}}));
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        if (window) {
            // Mouse events need a window that is really shown, so construction waits until it is
            // exposed.
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
    }
    // The window goes first, while the engine that runs its bindings and the settings they read
    // still exist.
    ~WordsSectionView() { root.reset(); }

    // An item anywhere in the window (popups included), by object name.
    QQuickItem* item(const QString& name) const {
        QQuickItem* found = nullptr;
        // A std::function, because the lambda has to call itself by name. The walk is depth first
        // and the first match is kept, even though the remaining items are still visited.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            if (!found && at->objectName() == name) found = at;
            for (QQuickItem* child : at->childItems()) visit(child);
        };
        if (window) visit(window->contentItem());
        // Items of a closed popup are not in the window's visual tree, so they are looked up
        // through object ownership instead.
        if (!found && root) found = root->findChild<QQuickItem*>(name);
        return found;
    }
    // A popup is a QObject but not a QQuickItem, so item() cannot return it. Needs a loaded
    // window, as it searches from the root.
    QObject* popup(const QString& name) const { return root->findChild<QObject*>(name); }
    // A missing item fails the test, but the ASSERT returns only from this method; the calling
    // test runs on.
    void click(const QString& name) const {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        // The item's own centre is turned into window coordinates: an unscaled item of 40 by 20 at
        // (100, 50) is clicked at (120, 60).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Members are destroyed in reverse order, so the settings object goes before the age service
    // and the fixture it was built on.
    WordsStoreFixture fixture;
    SelfDeclaredAgeRange ages;
    std::unique_ptr<WordsSettings> settings;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    // Not owned: it is the root object seen as a window, or null if loading failed.
    QQuickWindow* window = nullptr;
};

TEST(WordsSectionView, LoadsWithoutWarningsAndFollowsTheSettings) {
    // Made before the view, so that warnings raised while the QML loads are caught too.
    test::CollectedWarnings warnings;
    WordsSectionView view;
    ASSERT_NE(view.window, nullptr);
    ASSERT_NE(view.item("section"), nullptr);
    EXPECT_TRUE(view.item("section")->isVisible());
    EXPECT_EQ(view.item("wordsHeader")->property("text").toString(), "Words");
    EXPECT_EQ(view.item("wordsFooter")->property("text").toString(), "Transcribed on this computer.");
    QQuickItem* automatic = view.item("automaticSwitch");
    ASSERT_NE(automatic, nullptr);
    EXPECT_FALSE(automatic->property("checked").toBool());

    view.click("automaticSwitch");
    EXPECT_EQ(view.fixture.settings.value(keys::wordsAutomatic), "on");
    EXPECT_TRUE(automatic->property("checked").toBool());
    view.click("automaticSwitch");
    EXPECT_EQ(view.fixture.settings.value(keys::wordsAutomatic), "off");
    // Written past the switch: after two clicks it must still follow the stored setting.
    view.fixture.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
    EXPECT_TRUE(automatic->property("checked").toBool());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST(WordsSectionView, AsksTheAgeBeforeShowingSwearWords) {
    test::CollectedWarnings warnings;
    WordsSectionView view;
    QQuickItem* swearWords = view.item("swearWordsSwitch");
    ASSERT_NE(swearWords, nullptr);
    QObject* question = view.popup("ageQuestion");
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(question->property("visible").toBool());

    view.click("swearWordsSwitch");
    ASSERT_TRUE(view.ages.asking());
    EXPECT_TRUE(question->property("visible").toBool());
    // The click alone changes nothing: until an answer comes, the switch stays off and cannot be
    // clicked again.
    EXPECT_FALSE(swearWords->property("checked").toBool());
    EXPECT_FALSE(swearWords->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return question->property("opened").toBool(); }));
    EXPECT_EQ(view.item("ageQuestionText")->property("text").toString(), "Are you 13 or older?");

    view.click("ageYes");
    EXPECT_FALSE(view.ages.asking());
    EXPECT_TRUE(view.fixture.settings.value(keys::wordsSwearWords));
    EXPECT_TRUE(swearWords->property("checked").toBool());
    EXPECT_TRUE(swearWords->isEnabled());
    // The question must be gone before the next click, which is meant for the switch beneath it.
    ASSERT_TRUE(test::waitUntil([&] { return !question->property("visible").toBool(); }));

    // Off needs no question; on again, and "No" keeps it off with the alert.
    view.click("swearWordsSwitch");
    EXPECT_FALSE(view.fixture.settings.value(keys::wordsSwearWords));
    view.click("swearWordsSwitch");
    ASSERT_TRUE(test::waitUntil([&] { return question->property("opened").toBool(); }));
    view.click("ageNo");
    EXPECT_FALSE(view.fixture.settings.value(keys::wordsSwearWords));
    EXPECT_FALSE(swearWords->property("checked").toBool());
    QObject* alert = view.popup("swearWordsAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->property("visible").toBool());
    EXPECT_EQ(alert->property("title").toString(), "Swear words stay hidden");
    ASSERT_TRUE(test::waitUntil([&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(view.item("swearWordsProblem")->property("text").toString(), "Only for ages 13 and up.");
    view.click("swearWordsAlertOk");
    // The problem text may be cleared only after the click has returned, so the test waits for it.
    ASSERT_TRUE(test::waitUntil([&] { return view.settings->problem().isEmpty(); }));

    // Escape on the question is Cancel.
    view.click("swearWordsSwitch");
    ASSERT_TRUE(test::waitUntil([&] { return question->property("opened").toBool(); }));
    QTest::keyClick(view.window, Qt::Key_Escape);
    EXPECT_FALSE(view.ages.asking());
    // Cancelling counts as a refusal and gives the same message as "No".
    EXPECT_EQ(view.settings->problem(), "Only for ages 13 and up.");
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST(WordsSectionView, IsAbsentWithoutSpeech) {
    test::CollectedWarnings warnings;
    WordsSectionView view(false);
    ASSERT_NE(view.item("section"), nullptr);
    // The section item still exists without speech; it only hides itself.
    EXPECT_FALSE(view.item("section")->isVisible());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

}  // namespace
}  // namespace harmolade
