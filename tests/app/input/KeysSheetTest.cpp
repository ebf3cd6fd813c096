// The keys sheet: its three sections in Linux key names, and closing it.

#include <set>

#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include "app/input/KeysTable.h"
#include "tests/app/input/InputTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;

// Checks the table itself, without any window. The row counts are exact, so adding or removing a
// row means changing them here, and perhaps the indexes used below.
TEST(KeysSheet, ThreeSectionsInLinuxKeyNames) {
    const std::vector<KeysSection>& sections = keysSections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].title, "Playing");
    EXPECT_EQ(sections[1].title, "Fixing notes");
    EXPECT_EQ(sections[2].title, "Lining up the bars");
    EXPECT_EQ(sections[0].rows.size(), 23u);
    EXPECT_EQ(sections[1].rows.size(), 18u);
    EXPECT_EQ(sections[2].rows.size(), 7u);

    for (const KeysSection& section : sections) {
        std::set<QString> keys;
        for (const KeysRow& row : section.rows) {
            SCOPED_TRACE(row.keys.toStdString());
            // The second part of insert's result is false for a duplicate. The set is made anew
            // for each section, so two sections may share the same keys.
            EXPECT_TRUE(keys.insert(row.keys).second) << "keys are unique within a section";
            for (const char* macSymbol : {"⌘", "⌥", "⇧", "⌃", "Help"})
                EXPECT_FALSE(row.keys.contains(QString::fromUtf8(macSymbol)));
            EXPECT_FALSE(row.description.isEmpty());
        }
    }
    // The rows whose Mac keys changed most.
    const auto row = [&](size_t section, size_t index) { return sections[section].rows[index]; };
    EXPECT_EQ(row(0, 1).keys, "Shift Space");
    EXPECT_EQ(row(0, 4).keys, "Ctrl ← →");
    EXPECT_EQ(row(0, 9).keys, "Ctrl + − 0");
    EXPECT_EQ(row(0, 16).keys, "M, 1–6, Alt 1–6");
    EXPECT_EQ(row(1, 3).keys, "Shift ← →, Ctrl Shift ← →, Ctrl A");
    EXPECT_EQ(row(1, 14).keys, "Insert, Super +");
    EXPECT_EQ(row(1, 14).description, "Insert a beat");
    EXPECT_EQ(row(2, 5).keys, "Wheel, Ctrl wheel");
    // Indexes start at zero, so 22 is the last of the 23 rows in the first section.
    EXPECT_EQ(row(0, 22).description, "This sheet");
}

namespace {

// The window shared by the sheet tests below. The alias lets C++ fetch the sheet, which is a
// separate window and not an item in this one's scene.
const QByteArray kLibrary = R"(
import QtQuick
import Harmolade.Input
Window {
    id: library
    width: 900; height: 700
    property alias sheet: sheet
    KeysSheet { id: sheet; objectName: "keys" }
}
)";

// The text items under `item`, depth-first.
std::vector<const QQuickItem*> textItems(const QQuickItem* item) {
    std::vector<const QQuickItem*> found;
    // The C++ class behind Text is private to Qt Quick, so it is recognised by name. inherits also
    // accepts types derived from it.
    if (item->inherits("QQuickText")) found.push_back(item);
    // This walks the visual children, not the QObject children, and puts a parent before its
    // children, so the result follows the order of the item tree.
    for (const QQuickItem* child : item->childItems())
        for (const QQuickItem* text : textItems(child)) found.push_back(text);
    return found;
}

// isVisible is also false when an ancestor is hidden, so text inside a hidden part is left out.
QStringList shownTexts(const QQuickItem* item) {
    QStringList texts;
    for (const QQuickItem* text : textItems(item))
        if (text->isVisible()) texts << text->property("text").toString();
    return texts;
}

// Returns the first exact match, hidden items included, or null if there is none; callers must
// check for null before using it.
const QQuickItem* textItem(const QQuickItem* item, const QString& text) {
    for (const QQuickItem* candidate : textItems(item))
        if (candidate->property("text").toString() == text) return candidate;
    return nullptr;
}

// Shows the sheet and waits for its focus. A fatal assertion cannot be used in a function that
// returns a value, so a missing sheet is recorded as a failure and returned as null, and the
// callers check it again.
QQuickWindow* openSheet(QmlWindow& library) {
    auto* sheet = qvariant_cast<QQuickWindow*>(library.property("sheet"));
    EXPECT_NE(sheet, nullptr);
    if (!sheet) return nullptr;
    sheet->show();
    activateWindow(*sheet);
    return sheet;
}

}  // namespace

TEST(KeysSheet, AModalSheetOverTheWindowThatShowsTheTable) {
    QmlWindow library(kLibrary);
    QQuickWindow* sheet = openSheet(library);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(860, 620));
    EXPECT_EQ(sheet->modality(), Qt::WindowModal);
    EXPECT_EQ(sheet->transientParent(), &library.window());
    EXPECT_EQ(sheet->title(), "Keys");

    const QStringList texts = shownTexts(sheet->contentItem());
    // indexOf gives -1 for a missing text. Once the first index is known to be zero or more, the
    // two order checks also prove that the other titles are shown, since -1 could not be greater.
    const qsizetype playing = texts.indexOf("Playing");
    const qsizetype fixing = texts.indexOf("Fixing notes");
    const qsizetype lining = texts.indexOf("Lining up the bars");
    ASSERT_GE(playing, 0);
    EXPECT_LT(playing, fixing);
    EXPECT_LT(fixing, lining);
    EXPECT_TRUE(texts.contains("Insert, Super +"));
    EXPECT_TRUE(texts.contains("Keys"));
    for (const QString& text : texts) EXPECT_FALSE(text.contains(u'⌘')) << text.toStdString();
}

// Measures one row with a description too long for a single line, and the row beneath it.
TEST(KeysSheet, LongDescriptionsWrapBesideAFixedKeysColumn) {
    QmlWindow library(kLibrary);
    QQuickWindow* sheet = openSheet(library);
    ASSERT_NE(sheet, nullptr);
    const QQuickItem* keys = textItem(sheet->contentItem(), "M, 1–6, Alt 1–6");
    const QQuickItem* description = textItem(sheet->contentItem(), "Mute your part, mute a part, hear only that part");
    const QQuickItem* next = textItem(sheet->contentItem(), "Mark bars as tricky");
    ASSERT_TRUE(keys && description && next);
    EXPECT_EQ(keys->width(), 148);
    // Two columns share the width left by 16 px margins and a 28 px gap; the description
    // starts 10 px after the keys column.
    const double column = (860 - 2 * 16 - 28) / 2.0;
    // The column is (860 - 32 - 28) / 2 = 400 wide, which leaves 400 - 148 - 10 = 242 for the
    // description.
    EXPECT_EQ(description->width(), column - 148 - 10);
    EXPECT_GE(description->property("lineCount").toInt(), 2);
    // The description's bottom edge and the next row's top edge are both mapped to the scene,
    // because the two texts may have different parents and their own y values could not be
    // compared.
    EXPECT_GE(next->mapToScene({0, 0}).y(), description->mapToScene({0, description->height()}).y())
        << "the wrapped lines push the next row down";
}

// Tries both ways of closing on the same sheet, one after the other.
TEST(KeysSheet, EscapeAndDoneCloseIt) {
    QmlWindow library(kLibrary);
    QQuickWindow* sheet = openSheet(library);
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());

    // Closing only hides the sheet, so the same object can be fetched and shown again for the
    // second way of closing it.
    sheet = openSheet(library);
    const auto* done = sheet->findChild<QQuickItem*>("done");
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, centreOf(*done));
    EXPECT_FALSE(sheet->isVisible());
}
