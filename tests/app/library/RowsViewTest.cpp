// The three row views loaded offscreen with their C++ values: what they show, at the sizes the list
// expects, and that long or odd texts stay inside the row.

#include <memory>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/library/IncomingRow.h"
#include "app/library/SongRow.h"
#include "app/library/SuggestionRow.h"
#include "tests/app/library/SongWithAudio.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/OutsideText.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

// Each test loads row files through show() and reads the items by object name. Warnings are
// gathered during the whole test, and one of them is enough to fail it, even when every value
// shown is right.
class RowsViewTest : public ::testing::Test {
protected:
    // The view goes first, so that warnings raised while its items are destroyed are in the list
    // when it is checked.
    void TearDown() override {
        view_.reset();
        EXPECT_TRUE(warnings_.messages().isEmpty()) << warnings_.messages().join(QLatin1Char('\n')).toStdString();
    }

    // The row file at the list's width, showing `row`.
    QQuickItem* show(const char* file, const QVariant& row, int width = 360) {
        // Replacing the view destroys the earlier one with its items: pointers from a previous
        // show() must not be used after the next call.
        view_ = std::make_unique<QQuickView>();
        view_->engine()->addImportPath(QStringLiteral("qrc:/"));
        // Initial properties are applied while the root object is being created, so they have to
        // be set before setSource, as does the import path.
        view_->setInitialProperties({{QStringLiteral("row"), row}});
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(width, 56);
        view_->setSource(QUrl(QStringLiteral("qrc:/Harmolade/Library/") + QLatin1String(file)));
        // A non-fatal check, since a function that returns a value can't use ASSERT. If loading
        // fails the root object is null, which is why callers test it before going on.
        EXPECT_EQ(view_->status(), QQuickView::Ready);
        view_->show();
        spinEvents(20ms);
        return view_->rootObject();
    }

    // Looks through the whole object tree by objectName, so the names set in the QML files are
    // something these tests depend on.
    static QQuickItem* part(QQuickItem* root, const char* name) {
        auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    static QString text(QQuickItem* root, const char* name) { return part(root, name)->property("text").toString(); }

    // The item lies inside the row, horizontally.
    static bool inside(QQuickItem* root, QQuickItem* item) {
        // Half a pixel of tolerance on either side absorbs fractional layout: in a 360-wide row a
        // right edge at 360.5 still passes and one at 361 does not.
        const QRectF box = item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
        return box.left() >= -0.5 && box.right() <= root->width() + 0.5;
    }

    CollectedWarnings warnings_;
    std::unique_ptr<QQuickView> view_;
};

}  // namespace

TEST_F(RowsViewTest, SongRowShowsTitleDetailAndRing) {
    Song s = songWithAudio("Harbour Lights");
    s.artist = "The Tidewaters";
    s.barCount = 10;
    // Learned but with no played bars recorded: the ring must still be full, and its accessible
    // name must say 100 percent.
    s.learnedAt = Date{3};
    QQuickItem* root = show("SongRow.qml", QVariant::fromValue(SongRow(s, QStringLiteral("No tab yet"))));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(text(root, "title"), QStringLiteral("Harbour Lights"));
    EXPECT_EQ(text(root, "detail"), QStringLiteral("The Tidewaters · No tab yet"));
    QQuickItem* ring = part(root, "ring");
    EXPECT_TRUE(ring->isVisible());
    EXPECT_DOUBLE_EQ(ring->width(), 24);
    EXPECT_TRUE(part(root, "learnedMark")->isVisible());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(ring);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("100 percent learned"));
    QQuickItem* artwork = part(root, "artworkFrame");
    EXPECT_DOUBLE_EQ(artwork->width(), 48);
    EXPECT_DOUBLE_EQ(artwork->height(), 48);
    EXPECT_DOUBLE_EQ(artwork->property("radius").toDouble(), 6);
    EXPECT_TRUE(inside(root, ring));

    // Never played: no ring.
    QQuickItem* plain = show("SongRow.qml", QVariant::fromValue(SongRow(songWithAudio("Plain"), std::nullopt)));
    // The second show() has destroyed the first view, so root, ring and artwork no longer point to
    // anything here.
    EXPECT_FALSE(part(plain, "ring")->isVisible());
    EXPECT_EQ(text(plain, "detail"), QString());
}

// 400 wide letters in a 300-wide row force the title to be shortened. The artist opens with
// right-to-left letters, which can turn the direction of the whole line, so the left edge matters
// as much as the right.
TEST_F(RowsViewTest, LongAndOddTextsStayInTheRow) {
    Song s = songWithAudio(std::string(400, 'W') + "\n<b>bold</b>");
    s.artist = "\u05E9\u05DC\u05D5\u05DD " + std::string(300, 'x');
    // One bar of four gives the row a visible ring that competes with the texts for the width.
    s.playedBars = std::set<std::int64_t>{1};
    s.barCount = 4;
    QQuickItem* root = show("SongRow.qml", QVariant::fromValue(SongRow(s, QStringLiteral("Getting ready… 3%"))), 300);
    ASSERT_NE(root, nullptr);
    for (const char* name : {"title", "detail", "ring"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(inside(root, part(root, name)));
    }
    // Shown as typed, never as markup, on one line.
    EXPECT_TRUE(text(root, "title").endsWith(QStringLiteral(" <b>bold</b>")));
    // The text property keeps the full string even when the display is shortened, so the line
    // count is what tells whether the title wrapped.
    EXPECT_EQ(part(root, "title")->property("lineCount").toInt(), 1);
    // A second line of text would make the row taller than its 48-pixel artwork.
    EXPECT_LE(root->implicitHeight(), 48);
}

TEST_F(RowsViewTest, AMarkupTitleIsShownAsWrittenAndFetchesNothing) {
    // Every text format but plain text keeps the string in `text`: what the row shows is told by the
    // format of the item showing it, and by the picture the markup names never being fetched.
    FakeHttpServer server;
    const QString markup = fetchingMarkup(server);
    // The title and the artist carry the same markup, which is why two items must show it as
    // written.
    Song s = songWithAudio(markup.toStdString());
    s.artist = markup.toStdString();
    QQuickItem* root = show("SongRow.qml", QVariant::fromValue(SongRow(s, QStringLiteral("No tab yet"))));
    ASSERT_NE(root, nullptr);
    const ShownText shown = shownText(root, markup);
    EXPECT_EQ(shown.asWritten, 2) << "the title and the detail line";
    EXPECT_TRUE(shown.asMarkup.isEmpty()) << shown.asMarkup.join(QLatin1Char('\n')).toStdString();
    // A picture would be requested asynchronously. Without this wait the count could be zero
    // simply because the request had not been sent yet.
    spinEvents(200ms);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(RowsViewTest, IncomingAndSuggestionRows) {
    QQuickItem* incoming =
        show("IncomingRow.qml", QVariant::fromValue(IncomingRow(SongImporter::Incoming{Uuid::random(), std::nullopt, 0.5})));
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(text(incoming, "title"), QStringLiteral("New song"));
    EXPECT_EQ(text(incoming, "detail"), QStringLiteral("From your computer · Getting ready… 50%"));
    QQuickItem* ring = part(incoming, "ring");
    EXPECT_DOUBLE_EQ(ring->width(), 24);
    // The item receives the plain fraction, while the detail line above shows the same value as
    // 50%.
    EXPECT_DOUBLE_EQ(ring->property("fraction").toDouble(), 0.5);
    // Centred in a 48-wide box, lined up with song rows' artwork.
    EXPECT_DOUBLE_EQ(ring->mapToItem(incoming, QPointF(12, 12)).x(), 24);

    Catalog::Suggestion s{"Mara Vell", "Copper", std::nullopt, std::nullopt, false, "https://tabs.example/1", 3};
    // This replaces the incoming row's view, so everything about that row has to be checked before
    // this line.
    QQuickItem* suggestion = show("SuggestionRow.qml", QVariant::fromValue(SuggestionRow(s)));
    ASSERT_NE(suggestion, nullptr);
    EXPECT_EQ(text(suggestion, "title"), QStringLiteral("Copper"));
    EXPECT_EQ(text(suggestion, "detail"), QStringLiteral("Mara Vell · Tab used by 3 players"));
    EXPECT_DOUBLE_EQ(part(suggestion, "noteTile")->width(), 48);
    EXPECT_TRUE(inside(suggestion, part(suggestion, "addSymbol")));
}
