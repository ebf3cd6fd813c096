// The fix panel as a user sees it, on Xvfb, in its wide and compact layouts with a caret, kept as
// pictures for review.

#include <memory>

#include <QImage>
#include <QQmlEngine>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/FixPanelModel.h"
#include "app/notation/FretboardGeometry.h"
#include "app/shell/Theme.h"
#include "tests/app/notation/NoteEditorFixture.h"
#include "tests/support/Screenshots.h"

namespace harmolade {
namespace {

using Json = json::Json;

Json note(int string, int fret, int pitch) { return {{"string", string}, {"fret", fret}, {"pitch", pitch}}; }

// The G string's open note in a G chord, between a C chord and a D chord.
Json chordCaret() {
    Json caret = test::sixStringCaret();
    caret["string"] = 4;
    caret["fret"] = 0;
    caret["pitch"] = 55;
    caret["notes"] = {note(1, 3, 43), note(2, 2, 47), note(3, 0, 50), note(4, 0, 55), note(5, 0, 59), note(6, 3, 67)};
    caret["before"] = {note(2, 3, 48), note(3, 2, 52), note(4, 0, 55), note(5, 1, 60), note(6, 0, 64)};
    caret["after"] = {note(3, 0, 50), note(4, 2, 57), note(5, 3, 62), note(6, 2, 66)};
    caret["duration"] = 8;
    caret["dots"] = 1;
    caret["techniques"] = {{"ring", true}, {"hammer", false}};
    return caret;
}

class FixPanelScreenshot : public test::NoteEditorFixture {
protected:
    std::filesystem::path picture(int width, const QString& name, QPoint hover) {
        panel.setEditor(editor.get());
        panel.setCanHearSong(true);
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setInitialProperties({{QStringLiteral("panelModel"), QVariant::fromValue(&panel)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(width, 230);
        view.setSource(QUrl(QStringLiteral("qrc:/Harmolade/Notation/FixPanel.qml")));
        EXPECT_EQ(view.status(), QQuickView::Ready);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QTest::mouseMove(&view, hover);
        const auto file = test::saveScreenshot(view, name);
        EXPECT_FALSE(file.empty());
        if (!file.empty()) {
            const QImage image(QString::fromStdString(file.string()));
            const qreal scale = image.width() / double(width);
            // The panel's own ground at its left edge.
            EXPECT_EQ(image.pixelColor(int(4 * scale), int(120 * scale)).name(), Theme::current().surface.name());
        }
        return file;
    }

    FixPanelModel panel;
};

TEST_F(FixPanelScreenshot, WideAndCompactWithACaret) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    showCaret(chordCaret(), true, false);
    // The neck starts at x 12, y 52 in the panel; point at fret 5 of the B string.
    const FretboardGeometry wideNeck(6, 1200 - 24 - 14 - 430, 170);
    picture(1200, "fix-panel-wide",
            QPoint(12 + qRound(wideNeck.fretX(5)), 52 + qRound(wideNeck.rowY(5))));

    Json shortBar = chordCaret();
    shortBar["barFill"] = 720;
    showCaret(shortBar, true, true);
    const FretboardGeometry compactNeck(6, 860 - 24 - 14 - 320, 170);
    picture(860, "fix-panel-compact",
            QPoint(12 + qRound(compactNeck.fretX(12)), 52 + qRound(compactNeck.rowY(1))));
}

}  // namespace
}  // namespace harmolade
