// The prompt that asks which song an arriving tab is for, its song picker, and the view that lays
// both over the library window.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "HarmoladeQmlModules.h"
#include "app/notation/ArrivingTabPrompt.h"
#include "tests/app/preparation/IntakeTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

// Qt takes a message handler as a plain function pointer, which can't capture anything, so what
// collect gathers has to live in a global. TheViewFollowsThePrompt empties it before installing
// the handler and reads it once the previous handler is back.
QStringList gMessages;
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug and info output is let through unrecorded; warnings and worse are kept. QML reports
    // binding errors as warnings, so a broken binding in the view ends up here.
    if (type != QtDebugMsg && type != QtInfoMsg) gMessages << message;
}

// Items by object name anywhere in the window's item tree, popups included.
QList<QQuickItem*> itemsNamed(QObject* window, const QString& name) {
    QList<QQuickItem*> found;
    // A std::function lets the lambda call itself. Hidden items are left out but their children
    // are still visited; that adds nothing for a hidden parent, because isVisible is also false
    // when an ancestor is hidden. An empty result therefore means that nothing of that name is on
    // show.
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (item->objectName() == name && item->isVisible()) found << item;
        for (QQuickItem* child : item->childItems()) visit(child);
    };
    // The walk follows visual parents, not QObject ownership, so it reaches list rows and popup
    // contents that the window doesn't own as QObject children.
    visit(qobject_cast<QQuickWindow*>(window)->contentItem());
    return found;
}

// Tests act on the prompt as the views would, then check the result in the importer, the library
// and the recorded events, which the prompt shares with the fixture.
class ArrivingTabPromptTest : public ::testing::Test, public IntakeFixture {
protected:
    // The date is a parameter because the picker sorts by it. With hasTab only the file name is
    // set on the song; no tab file is made here. Callers load the library afterwards, before they
    // rely on the song.
    Song store(const std::string& title, std::optional<std::string> artist, double addedAt, bool hasTab = false) {
        Song song = makeSong(title, std::move(artist));
        song.addedAt = Date{addedAt};
        if (hasTab) song.tabFileName = "tab.gp";
        storeSong(song);
        return song;
    }

    // A tab waits; suggested for the song when one is given.
    void tabArrives(const std::optional<Song>& suggested) {
        // Settings hold the expectation for a tab, so one left by an earlier arrival has to go
        // first. Otherwise a call with nullopt could still come with a suggestion.
        settings.store().clear();
        // The expectation has to be in the settings before the tab is received, because the
        // arriving tab gets its suggested song from there.
        if (suggested) ArrivingTab::expect(settings, suggested->id, clock.now());
        awaitDone(importer().receiveTab(file("tab.gp5", guitarProBytes())));
        // The ASSERT macros can only be used in functions returning void, so this helper returns
        // nothing and tests read the tab from the importer.
        ASSERT_TRUE(importer().arrivingTab());
    }

    std::vector<QString> buttonTexts() const {
        std::vector<QString> texts;
        for (const auto& button : prompt.actions()) texts.push_back(button.text);
        return texts;
    }

    // Buttons are found by text because their places shift: Cancel is at index 2 when a song is
    // suggested and at 1 when none is. The result is -1 when no button has the text.
    int indexOf(const QString& text) const {
        const auto buttons = prompt.actions();
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].text == text) return static_cast<int>(i);
        return -1;
    }

    std::vector<std::string> shownTitles() {
        std::vector<std::string> titles;
        for (const Song& song : prompt.picker()->shown()) titles.push_back(song.title);
        return titles;
    }

    // Base classes are constructed before members, so the importer and library already exist when
    // the prompt takes them.
    ArrivingTabPrompt prompt{importer(), library()};
};

TEST_F(ArrivingTabPromptTest, TheQuestionNamesTheSuggestedSongOrAsksForOne) {
    EXPECT_FALSE(prompt.asking());
    const Song song = store("Harbour Lights", "The Tidewaters", 1000);
    library().load();

    tabArrives(song);
    EXPECT_TRUE(prompt.asking());
    EXPECT_EQ(prompt.title(), QStringLiteral("Use this tab for \u201CHarbour Lights\u201D?"));
    EXPECT_EQ(buttonTexts(), (std::vector<QString>{QStringLiteral("Use for Harbour Lights"),
                                                   QStringLiteral("Another song\u2026"), QStringLiteral("Cancel")}));
    // Views get the actions as maps, where a "cancel" key marks the button that leaves without a
    // choice, so they needn't compare its text.
    EXPECT_TRUE(prompt.actionsForViews().last().toMap().value("cancel").toBool());

    // The first tab is dropped so that the second title can only come from the tab that arrived
    // without a suggestion.
    importer().dismissArrivingTab();
    tabArrives(std::nullopt);
    EXPECT_EQ(prompt.title(), QStringLiteral("Which song is this tab for?"));
    EXPECT_EQ(buttonTexts(), (std::vector<QString>{QStringLiteral("Choose a song\u2026"), QStringLiteral("Cancel")}));
}

// Each route out must remove the waiting tab, its copied file and both prompt states, and leave
// the song without a tab.
TEST_F(ArrivingTabPromptTest, EveryWayOutWithoutASongDropsTheTab) {
    const Song song = store("Song", "Band", 1000);
    library().load();
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    // The lambdas run only after tabArrives, so indexOf looks at the buttons of the question then
    // open.
    const std::vector<Case> cases = {
        {"Cancel in the question", [&] { prompt.trigger(indexOf("Cancel")); }},
        {"the question closed otherwise", [&] { prompt.dialogClosed(); }},
        {"Cancel in the picker",
         [&] {
             // This is the order the view produces: the button starts the picker, then the
             // question's dialog closes. That close must not count as leaving; the picker's own
             // cancel does.
             prompt.trigger(indexOf(QStringLiteral("Another song\u2026")));
             prompt.dialogClosed();
             prompt.picker()->cancel();
         }},
        {"the picker closed otherwise",
         [&] {
             prompt.trigger(indexOf(QStringLiteral("Another song\u2026")));
             prompt.dialogClosed();
             // Here the sheet goes away without its Cancel button, so only pickerDismissed tells
             // the prompt.
             prompt.pickerDismissed();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tabArrives(song);
        // The path is copied before leaving, since arrivingTab() is empty afterwards and the file
        // could no longer be looked up.
        const fs::path copy = importer().arrivingTab()->file;
        c.leave();
        EXPECT_FALSE(importer().arrivingTab());
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_FALSE(prompt.picking());
        EXPECT_FALSE(prompt.asking());
        EXPECT_FALSE(library().song(song.id)->tabFileName);
    }
    // This covers all four rounds: neither an arrival nor a dropped tab records an event.
    EXPECT_TRUE(recorded.events().empty());
}

TEST_F(ArrivingTabPromptTest, TheSuggestedOrAPickedSongTakesTheTab) {
    const Song suggested = store("Suggested", "Band", 1000);
    const Song other = store("Other", "Band", 2000);
    library().load();

    tabArrives(suggested);
    prompt.trigger(indexOf("Use for Suggested"));
    EXPECT_FALSE(importer().arrivingTab());
    // The tab is copied in on a worker; the song has it once the copy is in.
    ASSERT_TRUE(waitUntil([&] { return importer().songToOpen().has_value(); }));
    EXPECT_EQ(library().song(suggested.id)->tabFileName, "tab.gp5");
    // A tab used for the song that was expecting it is reported as "safari_download". The later
    // one, expected for Suggested but picked for Other, is reported as "file".
    EXPECT_EQ(std::get<std::string>(recorded.lastProperties("tab_attached")->at("source")), "safari_download");
    EXPECT_FALSE(std::get<bool>(recorded.lastProperties("tab_attached")->at("replaced")));
    prompt.dialogClosed();  // the dialog closes after the tab was taken: nothing more happens

    tabArrives(suggested);
    prompt.trigger(indexOf(QStringLiteral("Another song\u2026")));
    // Picking is already on before the dialog reports its close, and the tab has to outlive that
    // close.
    EXPECT_TRUE(prompt.picking());
    EXPECT_FALSE(prompt.asking());
    prompt.dialogClosed();
    ASSERT_TRUE(importer().arrivingTab()) << "the question closing on its way to the picker keeps the tab";
    prompt.picker()->setQuery("oth");
    ASSERT_EQ(shownTitles(), std::vector<std::string>{"Other"});
    // The index counts rows of the filtered list. "oth" matches "Other" regardless of case and
    // leaves one row, so row 0 is that song.
    prompt.picker()->pick(0);
    prompt.pickerDismissed();  // the sheet closes after the pick
    EXPECT_FALSE(prompt.picking());
    // songToOpen may still name Suggested from the first round, so having a value isn't enough;
    // the wait is for the id of Other.
    ASSERT_TRUE(waitUntil([&] { return importer().songToOpen() && importer().songToOpen()->id == other.id; }));
    EXPECT_EQ(library().song(other.id)->tabFileName, "tab.gp5");
    EXPECT_EQ(std::get<std::string>(recorded.lastProperties("tab_attached")->at("source")), "file");
    // The song as picked, not as the attachment left it (the picker's list changes with the library).
    EXPECT_FALSE(std::get<bool>(recorded.lastProperties("tab_attached")->at("replaced")));
    EXPECT_EQ(importer().songToOpen()->id, other.id);

    // The picker opens with an empty query each time.
    tabArrives(std::nullopt);
    prompt.trigger(indexOf(QStringLiteral("Choose a song\u2026")));
    // The same picker was last given the query "oth", so an empty query here shows that opening it
    // resets the text.
    EXPECT_TRUE(prompt.picker()->query().isEmpty());
}

TEST_F(ArrivingTabPromptTest, ThePickerListsTheNewestFirstAndFindsTitleAndArtistTogether) {
    TabSongPicker& picker = *prompt.picker();
    EXPECT_EQ(picker.count(), 0) << "an empty library lists nothing";

    // Equal dates keep the library's title order.
    store("Alpha", "Mara Vell", 500);
    store("Zulu", std::nullopt, 500);
    store("Beta", "The Tidewaters", 3000, true);
    store("Gamma", "", 1000);
    store("Delta", "Mara Vell", 3000);
    library().load();

    // Beta and Delta share date 3000, Gamma has 1000, Alpha and Zulu share 500. Within a shared
    // date the title order decides.
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Beta", "Delta", "Gamma", "Alpha", "Zulu"}));
    struct Case {
        QString query;
        std::vector<std::string> titles;
    };
    // The query is matched against title and artist joined by a space, ignoring case. "a mara"
    // spans the end of "Delta" or "Alpha" and the start of "Mara Vell". "Tidewaters " finds
    // nothing because a trailing space isn't trimmed and no text follows the artist, while a lone
    // space lists every song.
    const std::vector<Case> cases = {
        {" ", {"Beta", "Delta", "Gamma", "Alpha", "Zulu"}},
        {"a mara", {"Delta", "Alpha"}},
        {"TIDEWATERS", {"Beta"}},
        {"Tidewaters ", {}},
        {QString::fromUtf8("beta the"), {"Beta"}},
        {"zz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        picker.setQuery(c.query);
        EXPECT_EQ(shownTitles(), c.titles);
        EXPECT_EQ(picker.rowCount(), static_cast<int>(c.titles.size()));
    }

    // Clearing the query brings back the full order, so the rows below are Beta (0), Delta (1),
    // Gamma (2) and Zulu (4).
    picker.setQuery("");
    EXPECT_EQ(picker.data(picker.index(0), TabSongPicker::CaptionRole).toString(),
              QStringLiteral("The Tidewaters \u00B7 Has a tab"));
    EXPECT_EQ(picker.data(picker.index(1), TabSongPicker::CaptionRole).toString(), QStringLiteral("Mara Vell"));
    // Gamma has an empty artist and Zulu none at all; both give an empty caption.
    EXPECT_EQ(picker.data(picker.index(2), TabSongPicker::CaptionRole).toString(), QString());
    EXPECT_EQ(picker.data(picker.index(4), TabSongPicker::CaptionRole).toString(), QString());

    // Canonically equal spellings find each other.
    store(QString::fromUtf8("Cafe\u0301 Noir").toStdString(), std::nullopt, 500);
    library().load();
    // The stored title has a plain e followed by a combining accent, the query a single accented
    // capital. A match needs both spellings normalised as well as case ignored.
    picker.setQuery(QString::fromUtf8("CAF\u00C9"));
    EXPECT_EQ(picker.count(), 1);
}

TEST(SongOrder, AddedLaterComesFirstAndUndatedLast) {
    Song dated = makeSong("Dated");
    Song later = makeSong("Later");
    later.addedAt = Date{dated.addedAt->sinceReferenceDate + 1};
    Song undated = makeSong("Undated");
    undated.addedAt.reset();
    EXPECT_TRUE(Song::isAddedLater(later, dated));
    EXPECT_FALSE(Song::isAddedLater(dated, later));
    // Equal dates, and two missing dates, compare false both ways. A sort comparator must be
    // strict like this, and it is what lets tied songs keep their title order.
    EXPECT_FALSE(Song::isAddedLater(dated, dated));
    EXPECT_TRUE(Song::isAddedLater(dated, undated));
    EXPECT_FALSE(Song::isAddedLater(undated, dated));
    EXPECT_FALSE(Song::isAddedLater(undated, undated));
}

// The view over a real window: the question opens when a tab arrives, its buttons and the sheet's
// closing reach the prompt, and nothing warns.
TEST_F(ArrivingTabPromptTest, TheViewFollowsThePrompt) {
    const Song song = store("Harbour Lights", "The Tidewaters", 1000);
    library().load();
    gMessages.clear();
    // Installed before the engine exists, so warnings from loading the view count too.
    QtMessageHandler previous = qInstallMessageHandler(collect);
    {
        // Engine, component and window live in this inner block, so they are destroyed while
        // collect is still installed and warnings from teardown are caught as well.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Harmolade.Notation
            Window {
                width: 900; height: 600; visible: true
                property alias prompt: promptView.prompt
                ArrivingTabPromptView { id: promptView; anchors.fill: parent }
            })",
                          QUrl());
        // Initial properties are set before creation completes, so the view's bindings find the
        // prompt from the start.
        std::unique_ptr<QObject> window(component.createWithInitialProperties({{"prompt", QVariant::fromValue(&prompt)}}));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        auto* question = window->findChild<QObject*>("question");
        auto* sheet = window->findChild<QObject*>("pickerSheet");
        ASSERT_TRUE(question && sheet);
        EXPECT_FALSE(question->property("visible").toBool());

        tabArrives(song);
        ASSERT_TRUE(waitUntil([&] { return question->property("visible").toBool(); }));
        const auto buttons = itemsNamed(window.get(), "questionButton");
        // Use for Harbour Lights, Another song and Cancel; index 1 below is therefore Another
        // song.
        ASSERT_EQ(buttons.size(), 3);
        // "Another song…": the question gives way to the sheet and the tab keeps waiting.
        QMetaObject::invokeMethod(buttons[1], "clicked");
        ASSERT_TRUE(waitUntil([&] { return sheet->property("visible").toBool() && !question->property("visible").toBool(); }));
        // Pending events are run so that a late close signal from the question would have dropped
        // the tab before the next check.
        spinEvents();
        EXPECT_TRUE(importer().arrivingTab());
        EXPECT_EQ(itemsNamed(window.get(), "songRow").size(), 1);

        // The sheet closed without a pick drops the tab.
        QMetaObject::invokeMethod(sheet, "close");
        ASSERT_TRUE(waitUntil([&] { return !importer().arrivingTab(); }));
        EXPECT_FALSE(prompt.picking());

        // A pick in the sheet attaches the tab.
        tabArrives(song);
        ASSERT_TRUE(waitUntil([&] { return question->property("visible").toBool(); }));
        QMetaObject::invokeMethod(itemsNamed(window.get(), "questionButton")[1], "clicked");
        // Rows only count once they are visible, so the click waits for the sheet to show one.
        ASSERT_TRUE(waitUntil([&] { return !itemsNamed(window.get(), "songRow").isEmpty(); }));
        QMetaObject::invokeMethod(itemsNamed(window.get(), "songRow")[0], "clicked");
        ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
        // The sheet closes at once but the tab is copied on a worker, so the song's file name
        // needs its own wait.
        ASSERT_TRUE(waitUntil([&] { return library().song(song.id)->tabFileName.has_value(); }));
        EXPECT_EQ(library().song(song.id)->tabFileName, "tab.gp5");
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join('\n').toStdString();
}

}  // namespace
