// The library window's view loaded offscreen over its state: the split view and its parts, the
// sections, menus and bottom bar, the detail pane, the first-run question, and no warnings.

#include <functional>
#include <memory>

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/library/SongDetail.h"
#include "app/practice/Instrument.h"
#include "tests/app/library/LibraryScene.h"
#include "tests/app/library/LibraryWindowHost.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

class LibraryViewTest : public ::testing::Test {
protected:
    void TearDown() override {
        view_.reset();
        model_.reset();
        spinEvents(10ms);
        EXPECT_TRUE(warnings_.messages().isEmpty()) << warnings_.messages().join(QLatin1Char('\n')).toStdString();
    }

    QQuickItem* show(bool answered = true) {
        if (answered) scene_.settings.setValue(keys::playerInstrument, QStringLiteral("guitar"));
        model_ = scene_.makeModel();
        view_ = showLibraryView(engine_, *model_, scene_.commands);
        EXPECT_NE(root(), nullptr);
        spinEvents(30ms);
        return root();
    }

    QQuickItem* root() const { return view_->contentItem()->childItems().value(0); }

    template <class T = QQuickItem>
    T* part(const char* name) {
        QObject* found = root()->findChild<T*>(QString::fromLatin1(name));
        if (!found) found = shown(name).empty() ? nullptr : shown(name).front();
        EXPECT_NE(found, nullptr) << name;
        return qobject_cast<T*>(found);
    }

    // The visible items named `name`, through the item tree (list delegates have no object parent).
    std::vector<QQuickItem*> shown(const char* name) {
        std::vector<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String(name) && item->isVisible()) found.push_back(item);
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(root());
        return found;
    }
    int shownRows(const char* name) { return static_cast<int>(shown(name).size()); }

    // Whether a visible item anywhere in the window, popups' content included, shows this text.
    bool shownInWindow(const QString& text) const {
        std::function<bool(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->isVisible() && item->property("text").toString() == text) return true;
            for (QQuickItem* child : item->childItems())
                if (walk(child)) return true;
            return false;
        };
        return !text.isEmpty() && walk(view_->contentItem());
    }

    LibraryScene scene_;
    std::unique_ptr<LibraryViewModel> model_;
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> view_;
    CollectedWarnings warnings_;
};


}  // namespace

TEST_F(LibraryViewTest, AnEmptyLibraryHasNoGroupingAndInvitesTheFirstSong) {
    show();
    EXPECT_FALSE(part("groupingControl")->isVisible());
    auto* sidebar = part("sidebar");
    EXPECT_EQ(sidebar->width(), 300);
    EXPECT_EQ(part("accountButton")->property("text").toString(), QStringLiteral("Account"));
    EXPECT_EQ(shownRows("emptyAddSong"), 1);
    EXPECT_EQ(shownRows("songRow"), 0);
}

TEST_F(LibraryViewTest, SectionsMenusAndTheSelectedSongsPane) {
    const Song first = scene_.addSong("Across the Water", "Harbour", 10);
    scene_.addSong("Bright Lights", "Harbour", 20);
    scene_.addSong("Cold Rain", "Moor", 30);
    show();
    EXPECT_TRUE(part("groupingControl")->isVisible());
    EXPECT_TRUE(waitUntil([&] { return shownRows("songRow") == 3; }));

    // The two menus and their entries.
    auto* sortMenu = part<QObject>("sortMenu");
    EXPECT_EQ(sortMenu->property("title").toString(), QStringLiteral("Sort"));
    EXPECT_EQ(part<QObject>("sortByMenu")->property("title").toString(), QStringLiteral("Sort By"));
    EXPECT_EQ(part<QObject>("sortByMenu")->property("count").toInt(), 5);
    EXPECT_EQ(part<QObject>("addSongMenu")->property("title").toString(), QStringLiteral("Add Song"));

    // Grouped by artist: two headers over the songs.
    model_->setGrouping(QStringLiteral("Artists"));
    spinEvents(20ms);
    EXPECT_EQ(model_->list()->rowCount(), 5);
    ASSERT_EQ(shownRows("groupArtists"), 1);
    EXPECT_TRUE(shown("groupArtists").front()->property("checked").toBool());

    model_->select(idText(first));
    spinEvents(30ms);
    EXPECT_EQ(shownRows("sendControls"), 1);
    EXPECT_EQ(shownRows("songScreen"), 1);
    EXPECT_TRUE(part("sendButton")->property("enabled").toBool());

    model_->deleteSong(idText(first));
    spinEvents(30ms);
    EXPECT_EQ(shownRows("sendControls"), 0);
}

TEST_F(LibraryViewTest, TheQuestionShowsUntilAnsweredAndSheetsFollowTheirFlags) {
    show(false);
    auto* question = part<QQuickWindow>("instrumentQuestion");
    ASSERT_TRUE(waitUntil([&] { return question->isVisible(); }));
    EXPECT_EQ(question->width(), 460);
    EXPECT_EQ(question->height(), 460);
    question->close();
    ASSERT_TRUE(waitUntil([&] { return !model_->askingInstrument(); }));
    EXPECT_EQ(scene_.settings.value(keys::playerInstrument), QStringLiteral("guitar"));

    // The account sheet is a modal pane over the window.
    auto* account = part<QObject>("accountSheet");
    ASSERT_NE(account, nullptr);
    model_->setShowingAccount(true);
    ASSERT_TRUE(waitUntil([&] { return account->property("visible").toBool(); }));
    QMetaObject::invokeMethod(account, "close");
    ASSERT_TRUE(waitUntil([&] { return !model_->showingAccount(); }));
}

// "Save Song File…" in a home without a documents folder: the dialog starts in the home folder, its
// button says "Save", a write that fails says why, and a file manager that can't be reached says so.
TEST_F(LibraryViewTest, SavingASongFileStartsWhereTheUserCanSaveAndSaysWhatWentWrong) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(documents.startsWith(QDir::homePath() + QLatin1Char('/')));  // the test's own home
    std::filesystem::remove_all(documents.toStdString());
    const Song song = scene_.addSong("Saved", "Harbour", 10);
    scene_.writeStems(song, {"vocals", "other"});
    show();
    model_->select(idText(song));
    spinEvents(30ms);
    SongDetail* pane = model_->detail();
    ASSERT_NE(pane, nullptr);

    QMetaObject::invokeMethod(part<QObject>("saveSongFileItem"), "triggered");
    auto* dialog = part<QObject>("saveDialog");
    ASSERT_TRUE(waitUntil([&] { return dialog->property("visible").toBool(); }));
    EXPECT_EQ(dialog->property("acceptLabel").toString(), QStringLiteral("Save"));
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(QDir::homePath()));
    EXPECT_EQ(dialog->property("selectedFile").toUrl(),
              QUrl::fromLocalFile(QDir::home().filePath(QStringLiteral("Harbour - Saved.harmolade"))));

    // Accepted as it opened, on a computer where no file manager answers: the file is written where
    // the dialog suggested, and the message says where it is.
    scene_.revealer.failing = true;
    const std::filesystem::path home = std::filesystem::path(QDir::homePath().toStdString()) / "Harbour - Saved.harmolade";
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(waitUntil([&] { return !pane->sending() && !scene_.revealer.revealed.empty(); }));
    EXPECT_TRUE(std::filesystem::is_regular_file(home));
    EXPECT_TRUE(pane->errorMessage().contains(QString::fromStdString(home.string()))) << pane->errorMessage().toStdString();
    // Titled as the success it is: only showing the file failed.
    EXPECT_EQ(pane->errorTitle(), QStringLiteral("Song file saved"));
    auto* alert = part<QObject>("detailFailureAlert");
    ASSERT_TRUE(waitUntil([&] { return alert->property("visible").toBool(); }));
    EXPECT_TRUE(waitUntil([&] { return shownInWindow(QStringLiteral("Song file saved")); }));
    EXPECT_FALSE(shownInWindow(QStringLiteral("Something went wrong")));
    QMetaObject::invokeMethod(alert, "close");
    ASSERT_TRUE(waitUntil([&] { return !pane->hasError(); }));

    // Into a folder that is gone (the dialog hands its choice to the pane): the reason shows, and
    // nothing is revealed.
    scene_.revealer.revealed.clear();
    scene_.revealer.failing = false;
    const std::filesystem::path nowhere = std::filesystem::path(QDir::homePath().toStdString()) / "gone" / "x.harmolade";
    pane->saveSongFile(LibraryScene::url(nowhere));
    ASSERT_TRUE(waitUntil([&] { return !pane->sending(); }));
    EXPECT_TRUE(pane->hasError());
    EXPECT_FALSE(pane->errorMessage().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_TRUE(scene_.revealer.revealed.empty());
    // A failure after the saved note is titled as a failure again.
    EXPECT_EQ(pane->errorTitle(), QStringLiteral("Something went wrong"));
    ASSERT_TRUE(waitUntil([&] { return alert->property("visible").toBool(); }));
    EXPECT_TRUE(waitUntil([&] { return shownInWindow(QStringLiteral("Something went wrong")); }));
    QMetaObject::invokeMethod(alert, "close");
    ASSERT_TRUE(waitUntil([&] { return !pane->hasError(); }));

    // The song's folder with no file manager to show it.
    scene_.revealer.failing = true;
    QMetaObject::invokeMethod(part<QObject>("showInFileManagerItem"), "triggered");
    EXPECT_EQ(pane->errorMessage(), QStringLiteral("No file manager could show the song's folder."));
    EXPECT_EQ(pane->errorTitle(), QStringLiteral("Something went wrong"));
    pane->clearError();
}

// The detail pane's alert after another song was selected (its pane changed under the view): the
// alert that opens shows the failure's own message, for a save that fails and for a dropped file
// that is not a tab.
TEST_F(LibraryViewTest, TheDetailAlertShowsItsMessageAfterAnotherSongWasSelected) {
    const Song first = scene_.addSong("First", "Harbour", 10);
    const Song second = scene_.addSong("Second", "Harbour", 20);
    scene_.writeStems(second, {"vocals", "other"});
    const std::filesystem::path notATab = scene_.outsideFile("notes.gp", "not a tab");
    const std::function<void(SongDetail&)> failures[] = {
        [](SongDetail& pane) {
            pane.saveSongFile(LibraryScene::url(std::filesystem::path(QDir::homePath().toStdString()) / "gone" / "x.harmolade"));
        },
        [&](SongDetail& pane) { pane.dropFiles({LibraryScene::url(notATab)}); },
    };
    show();
    for (const auto& fail : failures) {
        model_->select(idText(first));
        spinEvents(30ms);
        model_->select(idText(second));
        spinEvents(30ms);
        SongDetail* pane = model_->detail();
        ASSERT_NE(pane, nullptr);
        ASSERT_EQ(pane->song().id, second.id);
        auto* alert = part<QObject>("detailFailureAlert");
        ASSERT_NE(alert, nullptr);

        fail(*pane);
        ASSERT_TRUE(waitUntil([&] { return pane->hasError() && !pane->sending(); }));
        ASSERT_TRUE(waitUntil([&] { return alert->property("visible").toBool(); }));
        // What the dialog draws, not only what it was told.
        const QString message = pane->errorMessage();
        EXPECT_TRUE(waitUntil([&] { return shownInWindow(message); })) << "the alert's body is not " << message.toStdString();
        EXPECT_TRUE(shownInWindow(QStringLiteral("Something went wrong")));
        QMetaObject::invokeMethod(alert, "close");
        ASSERT_TRUE(waitUntil([&] { return !pane->hasError(); }));
    }
}
