// Turning an audio file into a song: where it came from, what analytics hears, and the separation
// queue taking it.

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

#include "app/preparation/ImportQueue.h"
#include "app/shell/AppConfig.h"
#include "app/shell/SongMetadata.h"
#include "tests/app/preparation/AnalysisScene.h"
#include "tests/app/shell/ManualScheduler.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

struct ImportScene {
    ImportScene() {
        config.searchBase.clear();  // the metadata look-up has nothing to ask
        queue = std::make_unique<ImportQueue>(*scene.library, *scene.preparer, scene.analytics.analytics, metadata);
    }

    AnalysisScene scene;
    AppConfig config = AppConfig::fromEnvironment();
    ManualScheduler scheduler;
    SongMetadata metadata{scene.network, config, scheduler};
    std::unique_ptr<ImportQueue> queue;
};

TEST(ImportQueue, RecordsWhereASongCameFromAndHandsItToTheSeparationQueue) {
    struct Case {
        std::string source;
        std::string addedFrom;
    };
    const Case cases[] = {
        {"server_plex", "server"}, {"server_subsonic", "server"}, {"library", "library"},
        {"file", "file"},          {"", "file"},                 {"Library", "file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ImportScene import;
        const fs::path picked = import.scene.files.outsideFile("My_Song.WAV", "not really audio");
        import.scene.analytics.sink->clear();

        auto song = import.queue->add(picked, std::nullopt, std::string("Band"), c.source);
        ASSERT_TRUE(song.ok()) << song.error().message;
        EXPECT_EQ(song->addedFrom, c.addedFrom);
        EXPECT_EQ(song->audioFileName, "original.wav");
        EXPECT_EQ(song->title, "My Song");
        EXPECT_EQ(import.scene.library->song(song->id)->addedFrom, c.addedFrom);
        EXPECT_EQ(import.scene.analytics.events(), (std::vector<std::string>{"song_added"}));
        EXPECT_EQ(import.scene.analytics.lastProperties("song_added"),
                  (AnalyticsProperties{{"source", c.source}, {"environment", std::string("production")}}));
        // The separation queue took it at once (its run fails here: the test's queue has no network).
        EXPECT_TRUE(import.scene.preparer->status(song->id));
    }
}

TEST(ImportQueue, AFailedAddSendsNothingAndQueuesNothing) {
    ImportScene import;
    import.scene.analytics.sink->clear();
    auto song = import.queue->add(import.scene.files.root() / "missing.mp3", std::nullopt, std::nullopt, "file");
    EXPECT_FALSE(song.ok());
    EXPECT_TRUE(import.scene.analytics.events().empty());
    EXPECT_TRUE(import.scene.preparer->status().empty());
    EXPECT_FALSE(import.scene.preparer->isBusy());
    EXPECT_TRUE(import.scene.library->songs().empty());
}

}  // namespace
