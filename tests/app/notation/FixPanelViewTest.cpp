// The fix panel's view offscreen: it loads without QML warnings, switches layout at 880 points and
// sends the commands of the controls a user clicks.

#include <memory>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/FixPanelModel.h"
#include "tests/app/notation/NoteEditorFixture.h"

namespace harmolade {
namespace {

// Hosts the panel's QML in a QQuickView and checks it from both ends: carets posted through the
// fixture must show in named items, and mouse clicks on those items must come out as editor
// scripts. Each test posts its caret, then calls show(), which creates the view that find(),
// click() and resize() work on. Qt messages gather in a global list from SetUp to TearDown, and a
// single warning fails the test.
QStringList gMessages;

// Qt takes a plain function pointer here, so the messages go to a global. Debug and info lines are
// dropped; warnings and worse are kept and not passed on to the previous handler.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) gMessages << message;
}

class FixPanelViewTest : public test::NoteEditorFixture {
protected:
    // The collector goes in before a test loads QML, so that warnings from loading count too.
    void SetUp() override {
        gMessages.clear();
        previous_ = qInstallMessageHandler(collect);
        panel.setEditor(editor.get());
        panel.setCanHearSong(true);
    }
    void TearDown() override {
        // The view goes first, while the collector is still installed, so warnings raised as its
        // bindings are torn down also count.
        view_.reset();
        qInstallMessageHandler(previous_);
        EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join('\n').toStdString();
    }

    QQuickItem* show(int width) {
        view_ = std::make_unique<QQuickView>();
        view_->engine()->addImportPath(QStringLiteral("qrc:/"));
        // Set before the source, because initial properties apply only when the root object is
        // created. The view gets a pointer; the fixture keeps the model.
        view_->setInitialProperties({{QStringLiteral("panelModel"), QVariant::fromValue(&panel)}});
        // The root item follows the window's width, which is how resize() reaches the layout
        // switch.
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(width, 230);
        view_->setSource(QUrl(QStringLiteral("qrc:/Harmolade/Notation/FixPanel.qml")));
        EXPECT_EQ(view_->status(), QQuickView::Ready) << view_->errors().value(0).toString().toStdString();
        view_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
        settle();
        return view_->rootObject();
    }

    void resize(int width) {
        view_->resize(width, 230);
        settle();
    }

    static void settle() {
        // Handling one event can post others, such as layout work after a resize, so several
        // rounds run.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // The visible item of this name (the compact and wide layouts each have their own pills).
    QQuickItem* find(const QString& name) const {
        // Walks the item tree breadth first. The list grows while it is read, so the loop uses an
        // index, not iterators that an append could invalidate.
        QList<QQuickItem*> items{view_->rootObject()};
        for (int i = 0; i < items.size(); ++i) items += items[i]->childItems();
        for (QQuickItem* item : items)
            if (item->objectName() == name && item->isVisible()) return item;
        // Null also means "present but hidden", which the test without a caret relies on for
        // caretDetail.
        return nullptr;
    }

    void click(const QString& name) {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        // The click goes through the window at the item's centre, so a disabled control gets it as
        // it would from a user.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    FixPanelModel panel;
    // Declared after the panel and so destroyed before it, as its QML points at the model.
    std::unique_ptr<QQuickView> view_;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(FixPanelViewTest, SwitchesLayoutAt880Points) {
    showCaret(test::sixStringCaret());
    show(1200);
    EXPECT_FALSE(panel.compact());
    EXPECT_EQ(find("controlsColumn")->width(), 430);

    // One point under the limit is compact; 880 itself, tried below, is wide.
    resize(879);
    EXPECT_EQ(panel.width(), 879);
    EXPECT_TRUE(panel.compact());
    EXPECT_EQ(find("controlsColumn")->width(), 320);
    // Compact: Dotted, Rest, Insert beat and Delete beat in one row under the note values, at 12 points.
    QQuickItem* dotted = find("dotted");
    QQuickItem* deleteBeat = find("deleteBeat");
    QQuickItem* sixteenth = find("noteValue16");
    ASSERT_TRUE(dotted && deleteBeat && sixteenth);
    EXPECT_EQ(dotted->mapToScene({0, 0}).y(), deleteBeat->mapToScene({0, 0}).y());
    EXPECT_GT(dotted->mapToScene({0, 0}).y(), sixteenth->mapToScene({0, 0}).y());
    EXPECT_EQ(dotted->property("font").value<QFont>().pixelSize(), 12);
    // Everything in the column fits in it.
    const QRectF column = find("controlsColumn")->mapRectToScene(find("controlsColumn")->boundingRect());
    EXPECT_LE(deleteBeat->mapToScene({deleteBeat->width(), 0}).x(), column.right() + 0.5);

    resize(880);
    EXPECT_FALSE(panel.compact());
    // Looked up again, since each layout has its own items and the earlier pointers belong to the
    // compact one.
    dotted = find("dotted");
    sixteenth = find("noteValue16");
    // Wide: Dotted and Rest follow the note values on their row.
    EXPECT_EQ(dotted->property("font").value<QFont>().pixelSize(), 13);
    EXPECT_GT(dotted->mapToScene({0, 0}).x(), sixteenth->mapToScene({0, 0}).x());
    // Middles are compared, not tops, so controls of different heights still count as one row.
    EXPECT_NEAR(dotted->mapToScene({0, dotted->height() / 2}).y(),
                sixteenth->mapToScene({0, sixteenth->height() / 2}).y(), 1);
}

TEST_F(FixPanelViewTest, ShowsTheCaretAndSendsWhatIsClicked) {
    json::Json caret = test::sixStringCaret();
    caret["fret"] = 3;
    caret["pitch"] = 43;
    caret["duration"] = 8;
    caret["techniques"] = {{"ring", true}};
    showCaret(caret);
    show(1200);
    EXPECT_EQ(find("caretTitle")->property("text").toString(), "String 6, fret 3");
    // Pitch 43 is 7 semitones above the C at 36, which is C2, hence G2.
    EXPECT_EQ(find("caretDetail")->property("text").toString(), "G2 \u00B7 Bar 3, beat 2 of 4");
    EXPECT_TRUE(find("technique_ring")->property("on").toBool());
    EXPECT_TRUE(find("technique_ring")->isEnabled());
    EXPECT_FALSE(find("undoButton")->isEnabled());

    click("noteValue16");
    click("technique_ring");
    click("insertBeat");
    click("undoButton");  // disabled: nothing
    EXPECT_EQ(takeScripts(), QStringList({"HarmoladeEditor.setDuration(16)", "HarmoladeEditor.toggle('ring')",
                                          "HarmoladeEditor.insertBeat()"}));
    // Clicks leave the keyboard to the song screen: no control keeps the focus.
    QQuickItem* focused = view_->activeFocusItem();
    EXPECT_TRUE(!focused || !focused->inherits("QQuickAbstractButton")) << focused->objectName().toStdString();

    int done = 0;
    panel.onDone = [&] { ++done; };
    click("doneButton");
    EXPECT_EQ(done, 1);
}

TEST_F(FixPanelViewTest, WithoutACaretOnlyNoteValuesDoneUndoAndRedoTakeClicks) {
    // The two flags allow undo and refuse redo, as the checks on both buttons below show.
    post(test::caretMessage(json::Json(nullptr), true, false));
    show(1200);
    EXPECT_EQ(find("caretTitle")->property("text").toString(),
              "This track has no tab to fix. Pick a guitar or bass track");
    EXPECT_EQ(find("caretDetail"), nullptr);
    for (const char* name : {"tabPill", "songPill", "dotted", "rest", "insertBeat", "deleteBeat", "technique_hammer",
                             "technique_harmonic", "redoButton"})
        EXPECT_FALSE(find(name)->isEnabled()) << name;
    for (const char* name : {"noteValue1", "noteValue32", "doneButton", "undoButton"})
        EXPECT_TRUE(find(name)->isEnabled()) << name;
}

}  // namespace
}  // namespace harmolade
