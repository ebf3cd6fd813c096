// The library's rows and the edit-info sheet as a user sees them, on Xvfb: kept as pictures for review.
// Cover art comes from a local server; nothing reaches the internet.

#include <memory>

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/library/ArtworkNetwork.h"
#include "app/library/EditSongInfo.h"
#include "app/library/IncomingRow.h"
#include "app/library/SongRow.h"
#include "app/library/StatusLine.h"
#include "app/library/SuggestionRow.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using Reply = FakeHttpServer::Reply;
using Status = SongPreparer::Status;

namespace {

// A cover: a diagonal gradient with a pale disc, so cropping and corners show.
QByteArray cover(int width, int height, QColor from, QColor to) {
    // A new QImage holds undefined pixels, so the gradient must fill the whole rectangle before
    // anything else is drawn. RGB32 has no alpha: the cover itself is opaque.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    // Alpha 150 of 255 lets about 41% of the gradient show through the disc.
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.setPen(Qt::NoPen);
    // Both radii come from the height, so the disc is a true circle on a wide cover too: at
    // 320x180 it has radius 45 around (160, 90). A stretched picture would show it as an oval.
    painter.drawEllipse(QPointF(width / 2.0, height / 2.0), height / 4.0, height / 4.0);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each call draws a new random id, so two sections of one song stay distinct. openSection(4) runs
// from bar 4 to bar 5, and the optional fields stay empty.
TrickySection openSection(int bar) {
    return TrickySection{Uuid::random(), bar, bar + 1, std::nullopt, Date{1}, std::nullopt, 0, std::nullopt};
}

// GoogleTest builds a new fixture for each test, so the tests share no server, cache folder or
// engine.
class LibraryRowsScreenshot : public ::testing::Test {
protected:
    LibraryRowsScreenshot() : network_(cache_.path()) {
        server_.route("GET", "/harbour.png", Reply::text(cover(600, 600, QColor(0x1E, 0x4E, 0x79), QColor(0x5B, 0xB0, 0xD9)), 200, "image/png"));
        server_.route("GET", "/video.png", Reply::text(cover(320, 180, QColor(0x7A, 0x2E, 0x1E), QColor(0xE8, 0xA3, 0x3D)), 200, "image/png"));
        // With this path the engine looks for a module such as Harmolade.Library under
        // qrc:/Harmolade/Library.
        engine_.addImportPath(QStringLiteral("qrc:/"));
        // The engine keeps only a pointer to the factory, and the factory has to be set before the
        // engine loads any QML.
        engine_.setNetworkAccessManagerFactory(&network_);
    }

    FakeHttpServer server_;
    TemporaryFolder cache_;
    // The order of these members matters: `network_` is built from the path of `cache_`, and
    // `engine_` comes last so that it is destroyed while its factory still exists.
    ArtworkNetwork network_;
    QQmlEngine engine_;
};

}  // namespace

// Each song is put in a different state, turned into row values and handed to an inline QML window
// as initial properties. The picture is taken once the covers have loaded.
TEST_F(LibraryRowsScreenshot, TheThreeRows) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";

    Song harbour = makeSong("Harbour Lights", "The Tidewaters");
    harbour.artworkURL = server_.url(QStringLiteral("/harbour.png")).toString().toStdString();
    harbour.stemsReady = true;
    harbour.tabFileName = "tab.gp5";
    harbour.barCount = 48;
    harbour.learnedAt = Date{10};

    Song copper = makeSong("It's Raining Copper", "Mara Vell");
    copper.trickySections = {openSection(4), openSection(12)};
    // Ten separate bars out of 32, with gaps after bars 3 and 11.
    copper.playedBars = std::set<std::int64_t>{0, 1, 2, 3, 8, 9, 10, 11, 16, 17};
    copper.barCount = 32;

    Song lanterns = makeSong("Paper Lanterns (Official Video)");
    lanterns.audioFileName.clear();
    lanterns.youtubeID = "dQw4w9WgXcQ";

    Song tide = makeSong("Slow Tide");
    tide.stemsReady = true;
    tide.tabFileName = "tab.gp";

    // Only two songs have an entry. The other two go through statusLine with no status in the map.
    const std::map<Uuid, Status> status{{copper.id, Status{Status::Kind::running, 0.42, {}}},
                                        {tide.id, Status{Status::Kind::failed, 0, "The recording could not be read."}}};
    QVariantList songRows;
    // Pointers keep each song's identity, which the check for `lanterns` below relies on.
    for (const Song* s : {&harbour, &copper, &lanterns, &tide}) {
        SongRow row(*s, statusLine(*s, status));
        // The video's thumbnail stands in from the local server.
        if (s == &lanterns) row.artworkURL = server_.url(QStringLiteral("/video.png"));
        // The variant stores a copy of the row, so the artwork URL has to be replaced before this
        // line.
        songRows << QVariant::fromValue(row);
    }
    const QVariantList incomingRows{
        QVariant::fromValue(IncomingRow(SongImporter::Incoming{Uuid::random(), std::nullopt, 0.5}))};
    // The suggestions are filled by position, and several neighbouring fields accept the same
    // types, so a reordering of the struct's fields could compile and still mix them up. The two
    // differ in the owned flag and the number of players.
    const QVariantList suggestionRows{
        QVariant::fromValue(SuggestionRow(Catalog::Suggestion{"Mara Vell", "Copper Kettle", std::nullopt, std::nullopt,
                                                              false, "https://tabs.example/1", 3})),
        QVariant::fromValue(SuggestionRow(Catalog::Suggestion{"The Tidewaters", "Harbour Lights", std::nullopt,
                                                              std::nullopt, true, "https://tabs.example/2", 1}))};

    QQmlComponent component(&engine_);
    // Seven bands of 64 take 448 of the 536 pixels inside the margins, which leaves 88 for the
    // label. More rows need a taller window. The URL after the text names this document in error
    // messages and is the base for relative URLs.
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Library
ThemedWindow {
    id: window
    width: 420
    height: 560
    property var songRows: []
    property var incomingRows: []
    property var suggestionRows: []
    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 0
        component Band: Rectangle {
            default property alias content: holder.data
            width: parent.width
            height: 64
            color: Theme.surface
            Item { id: holder; anchors.fill: parent; anchors.leftMargin: 12; anchors.rightMargin: 12 }
        }
        Repeater {
            model: window.songRows
            Band { SongRow { anchors.fill: parent; row: modelData } }
        }
        Repeater {
            model: window.incomingRows
            Band { IncomingRow { anchors.fill: parent; row: modelData } }
        }
        Label { text: "Suggested"; color: Theme.muted; font.pixelSize: 11; topPadding: 14; bottomPadding: 6 }
        Repeater {
            model: window.suggestionRows
            Band { SuggestionRow { anchors.fill: parent; row: modelData } }
        }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/tests/Rows.qml")));
    // The lists are set during creation, so the repeaters have their models from the start. The
    // cast gives null when creation fails, and the assertion then prints the component's errors.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
        {{QStringLiteral("songRows"), songRows},
         {QStringLiteral("incomingRows"), incomingRows},
         {QStringLiteral("suggestionRows"), suggestionRows}})));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    window->show();
    // Both covers have arrived before the picture. (Delegates are found through the visual tree.)
    ASSERT_TRUE(waitUntil([&] {
        // The list grows while it is walked, which visits the tree level by level. An index stays
        // valid when the list reallocates; an iterator would not.
        QList<QQuickItem*> items{window->contentItem()};
        int ready = 0;
        for (int i = 0; i < items.size(); ++i) {
            items += items[i]->childItems();
            // Status 1 is Image.Ready in Qt Quick.
            if (items[i]->objectName() == QStringLiteral("image") && items[i]->property("status").toInt() == 1) ++ready;
        }
        // Two rows were given artwork, `harbour` and `lanterns`. Giving another song a cover means
        // changing this number.
        return ready == 2;
    }));
    ASSERT_FALSE(saveScreenshot(*window, QStringLiteral("library-rows")).empty());
}

// One window goes through three states in turn, with a picture of each: filled in, after a failed
// save, and with a blank title. The later states build on the earlier ones.
TEST_F(LibraryRowsScreenshot, TheEditSheet) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    LibraryFixture fixture;
    Song song = makeSong("Harbour Lights", "The Tidewaters");
    song.album = "Low Water";
    song.credit = "Cover photo by Ana Ruiz, used with permission.";
    song.artworkURL = server_.url(QStringLiteral("/harbour.png")).toString().toStdString();
    fixture.storeSong(song);
    SongLibrary& library = fixture.openLibrary();
    // The view gets a bare pointer to this object, so it is declared before the window and
    // outlives it.
    EditSongInfo info(library, song);

    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/Harmolade/Library/EditSongInfoView.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{QStringLiteral("info"), QVariant::fromValue(&info)}})));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(waitUntil([&] {
        // findChild is enough here, without the walk through the visual tree that the rows need.
        // It may return null while the sheet is still being built.
        auto* image = window->findChild<QQuickItem*>(QStringLiteral("image"));
        return image && image->property("status").toInt() == 1;
    }));
    ASSERT_FALSE(saveScreenshot(*window, QStringLiteral("edit-info-sheet")).empty());

    // A save that fails: the sheet stays, with the message under the fields.
    info.setGenre(QStringLiteral("Folk"));
    // A plain file takes the place of the song's folder, so nothing can be written inside it. The
    // folder has to go first, because a file cannot be created over a directory.
    std::filesystem::remove_all(fixture.folderOf(song));
    writeFile(fixture.folderOf(song), "not a folder");
    info.save();
    // There is no wait: the error has to be set by the time save() returns.
    ASSERT_FALSE(info.error().isEmpty());
    ASSERT_FALSE(saveScreenshot(*window, QStringLiteral("edit-info-sheet-error")).empty());

    // A spaces-only title: Save is disabled.
    info.setTitle(QStringLiteral("   "));
    // Three spaces are not an empty string, so a plain check for emptiness would let this title
    // through.
    ASSERT_FALSE(saveScreenshot(*window, QStringLiteral("edit-info-sheet-blank-title")).empty());
}
