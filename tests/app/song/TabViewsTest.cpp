// The tab's views offscreen: the sources pane, the change-tab sheet, the explainer and the undo-all-fixes
// question load without a word from QML, show what the tab part says, and hand clicks back to it.

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/TabSources.h"
#include "tests/app/song/RecommendingCatalog.h"
#include "app/song/SongSettings.h"
#include "app/song/tabs/SongTabs.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/app/song/TabsHost.h"
#include "tests/app/song/TransportHost.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {


// Every item drawn under an item with this name (Qt Quick's item tree, which holds a repeater's rows).
void collectNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& into) {
    // Goes depth first and adds a child before its own children, so the list follows the item tree
    // and its front is the first match. The starting item itself isn't tested, and the search goes
    // on below a match.
    for (auto* child : item->childItems()) {
        if (child->objectName() == name) into << child;
        collectNamed(child, name, into);
    }
}
QList<QQuickItem*> allInWindow(QQuickWindow& window, const char* name) {
    QList<QQuickItem*> items;
    collectNamed(window.contentItem(), QString::fromLatin1(name), items);
    return items;
}
// Gives null when nothing matches, which lets a test assert on it before clicking.
QQuickItem* inWindow(QQuickWindow& window, const char* name) {
    const auto items = allInWindow(window, name);
    return items.isEmpty() ? nullptr : items.front();
}

// The tab part holds the state and the host shows it, so a test sets a flag on one side and checks
// the other. Sheets are separate windows found through sheetWindow(), while dialogs are found
// inside the host.
class TabViews : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalog must be in the environment before the screen opens, or there would be no
        // recommended tab to list.
        scene.adjustEnv = [this](SongScreenEnv& env) { env.catalog = &catalog; };
        screen = scene.open(scene.addSong().id);
        test::SongScreenScene::settle();
        host = std::make_unique<test::TabsHost>(*screen);
    }
    void TearDown() override {
        // The host refers to the screen, so it goes first. Warnings are read after that, which
        // includes those raised while the views are destroyed.
        host.reset();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    }
    SongTabs& tabs() { return *screen->tabs(); }

    test::CollectedWarnings warnings;
    test::SongScreenScene scene;
    // Declared before the screen, so it is still there when the screen is destroyed. Its address
    // is the one the tab browser is expected to open.
    test::RecommendingCatalog catalog{{"https://tabs.example/tab/fixture-song", 7, std::string("guitar")}};
    std::unique_ptr<SongScreen> screen;
    std::unique_ptr<test::TabsHost> host;
};

TEST_F(TabViews, TheChangeTabSheetListsTheSourcesAndDoneClosesIt) {
    ASSERT_TRUE(tabs().recommendedTab());
    ASSERT_EQ(tabs().sources()->sections().size(), 3U);

    tabs().setChangingTab(true);
    QQuickWindow* window = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (window = host->sheetWindow("changeTabSheet")) && window->isVisible(); }));
    // Visible is not yet exposed: the window system has to show the sheet before clicks are sent
    // to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->modality(), Qt::WindowModal);
    EXPECT_GE(window->width(), 480);
    EXPECT_GE(window->height(), 480);
    auto* title = inWindow(*window, "changeTabTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), "Change tab");
    ASSERT_EQ(allInWindow(*window, "sourceRow").size(), 3);

    // A source's row closes the sheet; its step follows half a second later.
    test::TransportHost::click(*allInWindow(*window, "sourceRow").front());
    EXPECT_FALSE(tabs().changingTab());
    // The browser's state is still empty right after the click, so the sheet can close first.
    EXPECT_FALSE(tabs().tabBrowser());
    // The scene's scheduler is moved on by hand, so the half second passes without a real wait.
    scene.scheduler.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(tabs().tabBrowser());
    // The first row is the recommended tab, so its address is the catalog's.
    EXPECT_EQ(tabs().tabBrowser()->url, QUrl("https://tabs.example/tab/fixture-song"));
    EXPECT_EQ(host->sheetWindow("tabBrowserSheet"), nullptr) << "no browser can be made here";
    // The browser is closed again so that the second half starts with no sheet wanted.
    tabs().closeTabBrowser();

    tabs().setChangingTab(true);
    // The window is looked up anew, as the pointer from the first opening may no longer be valid.
    ASSERT_TRUE(test::waitUntil([&] { return (window = host->sheetWindow("changeTabSheet")) != nullptr; }));
    test::TransportHost::click(*inWindow(*window, "changeTabDone"));
    EXPECT_FALSE(tabs().changingTab());
    EXPECT_TRUE(test::waitUntil([&] { return host->sheetWindow("changeTabSheet") == nullptr; }));
}

TEST_F(TabViews, TheExplainerGoesOnToTheBrowser) {
    // Asking for a tab online shows the explainer first. The browser follows only from its button.
    tabs().findTabOnline();
    QQuickWindow* window = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (window = host->sheetWindow("tabExplainerSheet")) && window->isVisible(); }));
    EXPECT_GE(window->width(), 480);
    EXPECT_GE(window->height(), 420);
    auto* open = inWindow(*window, "findOnline");
    ASSERT_NE(open, nullptr);
    test::TransportHost::click(*open);
    EXPECT_FALSE(tabs().showingTabExplainer());
    // Going on from the explainer is counted in the settings, here for the first time.
    EXPECT_EQ(screen->settings().explainersShown(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return host->sheetWindow("tabExplainerSheet") == nullptr; }));
    // The same half second separates this sheet from the browser, again passed on the scheduler.
    scene.scheduler.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(tabs().tabBrowser());
}

TEST_F(TabViews, TheUndoAllFixesQuestionAsksBeforeActing) {
    auto* dialog = host->find<QObject>(QStringLiteral("undoAllFixesDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->property("visible").toBool());

    tabs().setConfirmingRevert(true);
    // Clicks wait for the opening transition to end, not just for the dialog to be visible.
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(), "Undo all your fixes to this tab?");
    EXPECT_EQ(host->find<QQuickItem>(QStringLiteral("undoAllFixesMessage"))->property("text").toString(),
              "The tab goes back to how it was when you added it.");
    test::TransportHost::click(*host->find<QQuickItem>(QStringLiteral("undoAllFixesCancel")));
    EXPECT_TRUE(test::waitUntil([&] { return !tabs().confirmingRevert(); }));
    // A missing note shows that Cancel has undone nothing, since carrying it out leaves one, as
    // the second half checks.
    EXPECT_FALSE(screen->note());

    // The same dialog is opened again after Cancel, so the flag must have been cleared for this to
    // have an effect.
    tabs().setConfirmingRevert(true);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    auto* confirm = host->find<QQuickItem>(QStringLiteral("undoAllFixesConfirm"));
    EXPECT_EQ(confirm->property("text").toString(), "Undo all fixes");
    test::TransportHost::click(*confirm);
    EXPECT_TRUE(test::waitUntil([&] { return !tabs().confirmingRevert(); }));
    // The note appears even though this test made no fix to the tab beforehand.
    EXPECT_EQ(screen->note(), "The tab is back to how it was.");
}

TEST_F(TabViews, TheFileDialogOpensForATabFileAndCancellingClearsTheFlag) {
    auto* picker = host->find<QObject>(QStringLiteral("tabFilePicker"));
    ASSERT_NE(picker, nullptr);
    // The filters come from the tab part, so the dialog offers the same file types that it names.
    EXPECT_EQ(picker->property("nameFilters").toStringList(), tabs().guitarProNameFilters());
    tabs().pickOwnTab();
    ASSERT_TRUE(test::waitUntil([&] { return picker->property("visible").toBool(); }, std::chrono::seconds(3)));
    // Rejecting the dialog by its method stands for the user's Cancel, which a test can't click in
    // a platform's own file dialog. The flag has to clear, or the part would go on believing that
    // an import is under way.
    QMetaObject::invokeMethod(picker, "reject");
    EXPECT_TRUE(test::waitUntil([&] { return !tabs().importingTab(); }));
}

}  // namespace
}  // namespace harmolade
