// The song screen's content offscreen over a fake notation page: every arrangement the layout
// decides loads without a word from QML and shows the piece it names; the full-screen capsule acts
// on the player and the layout; the window carries the song's title, and notices show as plain text.

#include <functional>
#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/song/SongScreenFactory.h"
#include "app/song/SongSettings.h"
#include "app/song/chordswords/SongChordsWords.h"
#include "app/song/layout/SongLayout.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/app/song/TransportHost.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using test::SongScreenScene;

// The song screen view of one song in an offscreen window.
class ScreenWindow {
public:
    // The import path and the initial properties come before setSource, because setSource creates
    // the root item and both are needed at that moment. The width and height are those of the
    // window, and SizeRootObjectToView passes them on to the root item.
    ScreenWindow(SongScreenScene& scene, const Song& song, int width = 1200, int height = 760)
        : factory_(scene.env()) {
        view_.engine()->addImportPath(QStringLiteral("qrc:/"));
        view_.setTitle(QStringLiteral("Harmolade"));
        view_.setInitialProperties({{QStringLiteral("screens"), QVariant::fromValue(&factory_)},
                                    {QStringLiteral("songId"), QString::fromStdString(song.id.toString())}});
        view_.setResizeMode(QQuickView::SizeRootObjectToView);
        view_.resize(width, height);
        view_.setSource(QUrl(QStringLiteral("qrc:/Harmolade/Song/SongScreenView.qml")));
        // The screen is taken from the root item's property once and kept as a plain pointer, so
        // nothing here deletes it.
        screen_ = qvariant_cast<SongScreen*>(view_.rootObject()->property("screen"));
        // The notation page is a fake, so its ready message has to be posted by hand before the
        // window is shown.
        scene.page().post(R"({"type":"ready"})");
        view_.show();
        SongScreenScene::settle();
    }

    SongScreen& screen() const { return *screen_; }
    SongLayout& layout() const { return *screen_->layout(); }
    QQuickView& view() { return view_; }
    template <class T = QQuickItem>
    T* find(const QString& name) const {
        // The search goes down through the whole tree by objectName and gives null when no object
        // has that name and type.
        return view_.rootObject()->findChild<T*>(name);
    }
    // A named item that exists and is shown.
    bool shows(const QString& name) const {
        // An item without an "active" property gives an invalid variant, so the loader check below
        // passes it on to the visibility check.
        auto* item = find(name);
        // A piece that was not created counts as not shown, so the hidden lists accept an absent
        // item as well as an invisible one.
        if (!item) return false;
        // A loader shows something only while it is active.
        if (const QVariant active = item->property("active"); active.isValid() && !active.toBool()) return false;
        // isVisible is false under a hidden ancestor too. The width check makes a piece that is
        // animated down to nothing count as hidden.
        return item->isVisible() && item->width() > 0;
    }

private:
    // Declared before the view, so the view and its QML items are destroyed while the factory they
    // were given still exists.
    SongScreenFactory factory_;
    QQuickView view_;
    SongScreen* screen_ = nullptr;
};

TEST(SongLayoutViews, EveryArrangementLoadsQuietlyAndShowsItsPieces) {
    // One arrangement: adjust changes the song before it is added, act drives the opened screen,
    // and the two lists name items by objectName. Either function may be empty and is then
    // skipped.
    struct Case {
        const char* name;
        std::function<void(Song&)> adjust;
        std::function<void(SongScreen&, SongScreenScene&)> act;
        std::vector<QString> shown;
        std::vector<QString> hidden;
    };
    // No audio file, no stems and a YouTube id leave the video as the song's source of sound,
    // which two of the cases need.
    const auto videoOnly = [](Song& s) {
        s.audioFileName.clear();
        s.youtubeID = "v";
        s.stemsReady = false;
    };
    const std::vector<Case> cases{
        {"the tab", {}, {}, {"notation", "playerPanel", "chordLane"}, {"chordsLayer", "floatingSidePanel", "fullScreenCapsule"}},
        {"practice, narrow", {},
         [](SongScreen& s, SongScreenScene&) {
             // Showing practice also makes the loop below choose the width 999, at which the side
             // panel floats instead of standing beside the content.
             s.layout()->setShowingPractice(true);
         },
         {"floatingSidePanel", "practiceView"}, {"besideSidePanel"}},
        {"the navigator", {}, [](SongScreen& s, SongScreenScene&) { s.layout()->setShowingNavigator(true); },
         {"navigatorSheet"}, {"practiceView"}},
        {"full screen", {},
         [](SongScreen& s, SongScreenScene&) {
             // The navigator is opened first so that the case proves full screen takes an already
             // open sheet away.
             s.layout()->setShowingNavigator(true);
             s.layout()->setFullScreen(true);
         },
         {"fullScreenCapsule", "fullScreenPlay", "fullScreenModeMenu", "exitFullScreen"},
         {"controlsArea", "navigatorSheet", "coachOverlay"}},
        {"chords", {}, [](SongScreen& s, SongScreenScene&) { s.setContentMode(SongContentMode::chords); },
         {"chordGrid"}, {"chordLane"}},
        {"words", {},
         [](SongScreen& s, SongScreenScene&) {
             // The language is set before the mode, as the words mode is offered once there is a
             // language to transcribe; the mode menu test below counts this.
             s.chordsWords()->setWordLanguages({QLocale(QLocale::English)});
             s.setContentMode(SongContentMode::words);
         },
         {"wordsLayer"}, {"chordsLayer"}},
        {"fixing notes", {}, [](SongScreen& s, SongScreenScene&) { s.tab()->setEditingNotes(true); }, {"fixPanel"},
         {"playerPanel"}},
        {"a tap sync", {}, [](SongScreen& s, SongScreenScene&) { s.tab()->setSyncAudioTime(1.0); }, {"tapSyncFrame"}, {}},
        {"a suggestion", {}, [](SongScreen& s, SongScreenScene&) { s.songPractice()->suggestTricky(BarRange{4, 7}); },
         {"suggestionFrame"}, {}},
        {"a selection", {}, [](SongScreen& s, SongScreenScene&) { s.tab()->select(BarSelection(1, 2)); },
         {"selectionFrame"}, {}},
        {"the sync editor", {}, [](SongScreen& s, SongScreenScene&) { s.sync()->setShowingSyncEditor(true); },
         {"syncEditorPanel"}, {"playerPanel"}},
        {"no tab", [](Song& s) { s.tabFileName.reset(); }, {}, {"tabSourcesLoader"}, {"notation", "chordLane"}},
        {"a video-only song", videoOnly, {}, {"videoColumn", "videoSongBar"}, {"playerPanel", "chordLane"}},
        {"a video-only song in full screen, without chords", videoOnly,
         [](SongScreen& s, SongScreenScene&) { s.layout()->setFullScreen(true); }, {"exitFullScreen"},
         {"fullScreenPlay", "fullScreenModeMenu", "videoColumn"}},
    };
    // The scene is shared by the cases, while each of them adds its own song and opens its own
    // window.
    SongScreenScene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created outside the inner block, so the collector is still listening while the window is
        // torn down at the end of that block.
        test::CollectedWarnings warnings;
        {
            // A case with an adjust function gets an empty list of stem names, and the others get
            // the four named stems.
            const Song song = scene.addSong(c.adjust, c.adjust ? std::vector<std::string>{} : std::vector<std::string>{"bass", "drums", "other", "vocals"});
            ScreenWindow window(scene, song);
            if (c.act) c.act(window.screen(), scene);
            // The width is set on the layout directly: 999 for the practice case, 1200 for the
            // others. This has to follow act, which decides whether practice is showing.
            window.layout().setScreenWidth(window.layout().showingPractice() ? 999 : 1200);
            // Full screen animates the capsule and the video column.
            test::spinEvents(std::chrono::milliseconds(window.layout().fullScreen() ? 300 : 30));
            // Pieces that grow in or out (the video column's width is animated) are waited for, as a
            // busy machine may not have drawn the animation's frames yet.
            for (const QString& name : c.shown)
                EXPECT_TRUE(test::waitUntil([&] { return window.shows(name); }, std::chrono::seconds(5))) << name.toStdString();
            // The wait ends at the first moment the piece is not shown, so a piece that is on its
            // way out gets up to five seconds to go.
            for (const QString& name : c.hidden)
                EXPECT_TRUE(test::waitUntil([&] { return !window.shows(name); }, std::chrono::seconds(5))) << name.toStdString();
        }
        // Checked after the block has closed, so a binding that complains while the items are
        // destroyed fails the case too.
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    }
}

TEST(SongLayoutViews, TheContentMeasuresItsWidthAndPlacesThePanel) {
    SongScreenScene scene;
    ScreenWindow window(scene, scene.addSong(), 999);
    window.layout().setShowingPractice(true);
    // Nobody calls setScreenWidth in this test: the number has come from the content measuring
    // itself in a window 999 wide.
    EXPECT_EQ(window.layout().screenWidth(), 999);
    test::spinEvents(std::chrono::milliseconds(50));
    EXPECT_TRUE(window.shows("floatingSidePanel"));

    // The same window grows with practice still open, so the panel has to move from floating to
    // beside without being reopened.
    window.view().resize(1400, 760);
    test::spinEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(window.layout().screenWidth(), 1400);
    EXPECT_TRUE(window.shows("besideSidePanel"));
    EXPECT_FALSE(window.shows("floatingSidePanel"));
    // With the panel beside it the main column gives up 321 of the 1400, which leaves 1079. The
    // tolerance allows for a fractional width.
    EXPECT_NEAR(window.find("mainColumn")->width(), 1400 - 321, 0.5);
}

TEST(SongLayoutViews, TheCapsuleActsOnThePlayerAndTheLayout) {
    SongScreenScene scene;
    ScreenWindow window(scene, scene.addSong());
    window.layout().setFullScreen(true);
    // The capsule is animated in, so the clicks wait until it has had time to settle.
    test::spinEvents(std::chrono::milliseconds(300));

    auto* play = window.find("fullScreenPlay");
    ASSERT_NE(play, nullptr);
    // The player's state is read right after the click, but the label is read after a short spin
    // of events.
    test::TransportHost::click(*play);
    EXPECT_TRUE(window.screen().player()->isPlaying());
    test::spinEvents(std::chrono::milliseconds(20));
    EXPECT_EQ(window.layout().playPauseLabel(), "Pause");
    test::TransportHost::click(*play);
    EXPECT_FALSE(window.screen().player()->isPlaying());

    test::TransportHost::click(*window.find("exitFullScreen"));
    EXPECT_FALSE(window.layout().fullScreen());
}

// The title holds markup and an ampersand, which would come out changed if any step on the way
// read it as rich text.
TEST(SongLayoutViews, TheSongsTitleIsTheWindowsAndShowsAsPlainText) {
    test::CollectedWarnings warnings;
    const QString title = QStringLiteral("<b>Bold</b> & <i>Co</i>");
    {
        SongScreenScene scene;
        const Song song = scene.addSong([&](Song& s) { s.title = title.toStdString(); });
        ScreenWindow window(scene, song);
        // The window was first titled "Harmolade", so a match proves that the song screen replaced
        // that title with the song's.
        EXPECT_EQ(window.view().title(), title);
        window.screen().showNote(QStringLiteral("Added ") + title);
        test::spinEvents(std::chrono::milliseconds(20));
        auto* notice = window.find("notice");
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->property("text").toString(), QStringLiteral("Added ") + title);
        // The text property returns the raw string whatever the format, so only the format itself
        // shows that the tags are not rendered.
        EXPECT_EQ(notice->property("textFormat").toInt(), static_cast<int>(Qt::PlainText));
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}


TEST(SongLayoutViews, TheSizeButtonsAndTheModeMenuActOnTheLayout) {
    test::CollectedWarnings warnings;
    {
        SongScreenScene scene;
        // The screen is declared before the engine and the row, so it outlives the QML objects
        // that hold a pointer to it.
        auto screen = scene.open(scene.addSong().id);
        SongScreenScene::settle();
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The two controls are built without the rest of the song screen. Inside them, parent is
        // the Row, so both take the screen that is passed to the Row as an initial property.
        component.setData(R"(
            import QtQuick
            import Harmolade.Song
            Row {
                property var screen: null
                TextSizeControls { screen: parent.screen }
                ContentModeToolbarItem { screen: parent.screen }
            })",
                          QUrl());
        std::unique_ptr<QObject> row(component.createWithInitialProperties({{"screen", QVariant::fromValue(screen.get())}}));
        ASSERT_NE(row, nullptr) << component.errorString().toStdString();
        QQuickWindow window;
        // This sets the visual parent and not the owner, so the unique_ptr still deletes the row,
        // after the window has gone.
        qobject_cast<QQuickItem*>(row.get())->setParentItem(window.contentItem());
        window.resize(400, 80);
        window.show();

        auto* larger = row->findChild<QQuickItem*>("largerText");
        auto* reset = row->findChild<QQuickItem*>("textSizeReset");
        ASSERT_TRUE(larger && reset);
        test::TransportHost::click(*larger);
        // One click takes the size from 1.0 to 1.15, and the reset button's own text shows it as a
        // percentage.
        EXPECT_EQ(screen->settings().tabSize(), 1.15);
        EXPECT_EQ(reset->property("text").toString(), "115%");
        test::TransportHost::click(*reset);
        EXPECT_EQ(screen->settings().tabSize(), 1.0);
        // At 2.0 the size has reached its upper end, so the button for larger text is disabled.
        // The spin lets the binding follow.
        screen->settings().setTabSize(2.0);
        test::spinEvents(std::chrono::milliseconds(20));
        EXPECT_FALSE(larger->isEnabled());

        auto* picker = row->findChild<QObject*>("contentModePicker");
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->property("count").toInt(), 2);  // tab, chords: no transcription language
        // The new language adds words as the third mode, and the open picker must follow without
        // being built again.
        screen->chordsWords()->setWordLanguages({QLocale(QLocale::English)});
        test::spinEvents(std::chrono::milliseconds(20));
        EXPECT_EQ(picker->property("count").toInt(), 3);
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

}  // namespace
}  // namespace harmolade
