// The find-a-song sheet's QML over a model with hits, and the wrapper for callers that want the song.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/finding/FindSongSheets.h"
#include "tests/app/finding/FakeFindSongServices.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

// The view is created in two halves, with its model set in between, and then driven until its one
// hit is listed and chosen. The size and the collected warnings are judged at the end.
TEST(FindSongView, LoadsWithHitsWithoutWarnings) {
    TemporaryFolder folder;
    auto services = std::make_shared<FakeFindSongServices>(folder.path());
    FoundSong hit;
    hit.id = QStringLiteral("file/a");
    hit.title = QStringLiteral("Song");
    hit.artist = QStringLiteral("Artist");
    hit.duration = 185.9;
    hit.origin = FoundSong::File{QUrl::fromLocalFile(QStringLiteral("/nowhere/a.mp3"))};
    // The one hit is filed under the key "files", so this source answers the query "song" with
    // exactly one row.
    services->answers["files"] = std::vector<FoundSong>{hit};
    ManualScheduler scheduler;
    FindSongSheets sheets(services, scheduler);

    // Collecting starts before the engine exists and outlives it, so warnings from loading,
    // running and tearing down the view are all counted.
    CollectedWarnings warnings;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Harmolade/Finding/FindSongView.qml")));
    // beginCreate leaves the object unfinished, so the model can take the view as its parent and
    // be assigned before completeCreate runs the bindings. With a plain create the bindings would
    // first run without a model, and any warning from that would fail the last check.
    std::unique_ptr<QObject> view(component.beginCreate(engine.rootContext()));
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    FindSongModel* model = sheets.makeModel(view.get(), {}, QStringLiteral("song"));
    view->setProperty("model", QVariant::fromValue<QObject*>(model));
    component.completeCreate();
    EXPECT_EQ(model->query(), "song");
    scheduler.advance(300ms);
    // The row arrives some time after the scheduler has been advanced, so its index is polled: a
    // negative index means it is not there yet.
    ASSERT_TRUE(waitUntil([&] { return model->rows().indexOf(QStringLiteral("file/a")) >= 0; }));
    spinEvents(30ms);
    EXPECT_EQ(model->chosen(), QStringLiteral("file/a"));
    EXPECT_EQ(view->property("width").toInt(), 620);
    EXPECT_EQ(view->property("height").toInt(), 520);
    // The view is destroyed by hand while the engine and the collector still live, and the event
    // loop gets a turn, so that teardown warnings come before the final check.
    view.reset();
    spinEvents(10ms);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(QLatin1Char('\n')).toStdString();
}

TEST(FindSongView, SongPickedHandsOverOnlyLibrarySongs) {
    TemporaryFolder folder;
    auto services = std::make_shared<FakeFindSongServices>(folder.path());
    Song song;
    song.id = Uuid::random();
    services->library = {song};
    std::vector<Uuid> added;
    const auto onPicked = FindSongSheets::songPicked(services, [&](const Song& s) { added.push_back(s.id); });
    onPicked(song.id);
    // This id is not in the library, so the callback must not run for it: two picks leave one
    // entry in the list.
    onPicked(Uuid::random());
    EXPECT_EQ(added, std::vector<Uuid>{song.id});
}
