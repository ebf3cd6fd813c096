// The library window with a thousand songs, one selected, on Xvfb: kept as a picture for review.

#include <functional>
#include <memory>

#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/practice/Instrument.h"
#include "app/practice/Tutorial.h"
#include "tests/app/library/LibraryScene.h"
#include "tests/app/library/LibraryWindowHost.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

TEST(LibraryWindowScreenshot, AThousandSongsOneSelected) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    CollectedWarnings warnings;
    LibraryScene scene;
    // A stored instrument counts as an answer to the first-run question, which would otherwise be
    // asked over the picture.
    scene.settings.setValue(keys::playerInstrument, QStringLiteral("guitar"));
    const auto songs = scene.addGeneratedSongs(1000);
    scene.signedIn = scene.linked = true;
    scene.served = {suggestion("Northern Sky", "Field Notes", 214), suggestion("Paper Boats", "The Quiet Hours", 87)};
    auto model = scene.makeModel();
    // The third newest song is open.
    const Song& selected = songs[songs.size() - 3];
    model->select(QString::fromStdString(selected.id.toString()));

    {
        // The engine and window live in their own scope because the view holds plain pointers to
        // the model and commands. The window goes first, then the engine, and the model is only
        // reset after both.
        QQmlEngine engine;
        auto window = showLibraryView(engine, *model, scene.commands);
        ASSERT_TRUE(waitUntil([&] { return model->list()->rowCount() == 1004; }));  // 2 suggestions, header, footer
        spinEvents(200ms);
        // Read from the top: the grouping control shows above the suggestions that came in later.
        std::function<QQuickItem*(QQuickItem*)> findList = [&](QQuickItem* item) -> QQuickItem* {
            // Searches depth first through the visual children and returns the first match, or
            // null. The lambda calls itself, hence the std::function with its type written out.
            if (item->objectName() == QLatin1String("songList")) return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = findList(child)) return found;
            return nullptr;
        };
        QQuickItem* list = findList(window->contentItem());
        ASSERT_NE(list, nullptr);
        // A ListView moves its origin to a negative y when rows are inserted above those already
        // laid out. The view is therefore at its top when contentY equals originY, not when it is
        // 0.
        EXPECT_LT(list->property("originY").toDouble(), 0);
        EXPECT_EQ(list->property("contentY").toDouble(), list->property("originY").toDouble());
        const auto file = saveScreenshot(*window, QStringLiteral("library-window-1000-songs"));
        EXPECT_FALSE(file.empty());
    }
    // Tearing down the model and running the event loop once more lets warnings from destruction
    // arrive before they are checked.
    model.reset();
    spinEvents(10ms);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(QLatin1Char('\n')).toStdString();
}

TEST(LibraryWindowScreenshot, TheTourPromptAboveTheTutorialSong) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    CollectedWarnings warnings;
    LibraryScene scene;
    scene.settings.setValue(keys::playerInstrument, QStringLiteral("guitar"));
    // The song takes the tutorial's own id and artist, so the model sees it as the tutorial song
    // and offers the tour.
    scene.addSong("Swing Low", std::string(Tutorial::songArtist), 0, [](Song& s) {
        s.id = Tutorial::songID();
        s.credit = "Traditional, arranged for Harmolade.";
    });
    auto model = scene.makeModel();
    // Checked on the model before any QML loads, so a missing prompt fails here and not as a wrong
    // picture.
    ASSERT_TRUE(model->tour()->showsPrompt());
    {
        QQmlEngine engine;
        auto window = showLibraryView(engine, *model, scene.commands, {900, 560});
        spinEvents(200ms);
        EXPECT_FALSE(saveScreenshot(*window, QStringLiteral("library-tour-prompt")).empty());
    }
    model.reset();
    spinEvents(10ms);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(QLatin1Char('\n')).toStdString();
}
