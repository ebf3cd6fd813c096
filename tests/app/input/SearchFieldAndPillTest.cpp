// focusSearchField() and the pill look of small buttons.

#include <QColor>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include "app/input/SearchFieldFocus.h"
#include "app/shell/Theme.h"
#include "tests/app/input/InputTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;

// The content field is declared first and a button holds the focus, so a pass shows that the call
// chose between two fields and moved the focus itself.
TEST(FocusSearchField, TheToolBarFieldWins) {
    QmlWindow library(R"(
import QtQuick
import QtQuick.Controls
import Harmolade.Input
ApplicationWindow {
    width: 400; height: 300
    SearchField { objectName: "content"; y: 40 }
    header: ToolBar { SearchField { objectName: "toolbar" } }
    Button { objectName: "button"; y: 100; focus: true }
}
)");
    // Called without a window here and with one below, so both forms are covered.
    EXPECT_TRUE(focusSearchField());
    EXPECT_TRUE(library.item("toolbar")->hasActiveFocus());

    // Hiding the winner leaves one visible field, and the second call has to move the focus to it.
    library.item("toolbar")->setVisible(false);
    EXPECT_TRUE(focusSearchField(&library.window()));
    EXPECT_TRUE(library.item("content")->hasActiveFocus()) << "a hidden field is skipped";
}

TEST(FocusSearchField, DoesNothingWithoutAField) {
    QmlWindow plain(R"(
import QtQuick
import QtQuick.Controls
Window {
    width: 200; height: 100
    TextField { objectName: "field"; focus: true }
}
)");
    // A failed search has two signs: the result is false, and the focus stays where it was.
    EXPECT_FALSE(focusSearchField());
    EXPECT_TRUE(plain.item("field")->hasActiveFocus()) << "an ordinary text field is not a search field";
}

namespace {

QColor colour(const QQuickItem& item, const char* name) { return item.property(name).value<QColor>(); }

// The colour comes in by value, so the theme's own colour keeps its alpha.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// Each channel may differ by just under 0.01, which absorbs rounding: an alpha of 0.22 held in 8
// bits is 56/255, about 0.2196, and still matches.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.redF() - b.redF()) < 0.01 && std::abs(a.greenF() - b.greenF()) < 0.01 &&
           std::abs(a.blueF() - b.blueF()) < 0.01 && std::abs(a.alphaF() - b.alphaF()) < 0.01;
}

}  // namespace

TEST(MacPill, ColoursFollowStateHoverAndEnabled) {
    QmlWindow toolbar(R"(
import QtQuick
import Harmolade.Input
Window {
    width: 300; height: 100
    Row {
        MacPill { objectName: "off"; text: "Loop" }
        MacPill { objectName: "on"; text: "Mix"; on: true }
        MacPill { objectName: "disabled"; text: "Sync"; enabled: false; minHeight: 40 }
    }
}
)");
    // Expected colours are read from the current theme, so a change of palette needs no change
    // here.
    const Theme& theme = Theme::current();
    QQuickItem& off = *toolbar.item("off");
    QQuickItem& on = *toolbar.item("on");
    QQuickItem& disabled = *toolbar.item("disabled");

    EXPECT_TRUE(near(colour(off, "foreground"), theme.ink));
    EXPECT_TRUE(near(colour(off, "fill"), theme.raised));
    EXPECT_TRUE(near(colour(on, "foreground"), theme.mark));
    EXPECT_TRUE(near(colour(on, "fill"), withAlpha(theme.mark, 0.22)));
    EXPECT_TRUE(near(colour(disabled, "foreground"), withAlpha(theme.muted, 0.5)));
    // Only this pill sets minHeight to 40. The plain one must come out from 28 up to below 40,
    // which shows that the 40 stems from the property.
    EXPECT_GE(disabled.height(), 40);
    EXPECT_LT(off.height(), 40);
    EXPECT_GE(off.height(), 28);

    QTest::mouseMove(&toolbar.window(), centreOf(off));
    EXPECT_TRUE(off.property("tinted").toBool()) << "hovered and enabled";
    // One move serves two checks: it ends the hover on the first pill and puts the pointer over
    // the disabled one.
    QTest::mouseMove(&toolbar.window(), centreOf(disabled));
    EXPECT_FALSE(off.property("tinted").toBool());
    EXPECT_FALSE(disabled.property("tinted").toBool()) << "no tint on a disabled pill";
    const QQuickItem* tint = disabled.findChild<QQuickItem*>("hoverTint");
    ASSERT_NE(tint, nullptr);
    EXPECT_FALSE(tint->isVisible());
}
