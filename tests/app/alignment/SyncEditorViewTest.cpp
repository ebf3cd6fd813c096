// The sync editor's panel offscreen, over a real player on the offline output, a notation controller on
// a fake page and waveforms of generated stems: it loads without warnings, shows the editor's state,
// and its strip, buttons, menus and keys reach the editor, the player and the host.

#include <memory>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/alignment/SyncEditor.h"
#include "app/alignment/SyncStripItem.h"
#include "app/shell/Theme.h"
#include "tests/app/alignment/SyncEditorFixture.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/TestStems.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

class SyncEditorViewTest : public SyncEditorFixture {
protected:
    void SetUp() override {
        // A 30 s recording and a guitar stem with attacks at different times; the player plays the
        // recording.
        writeMonoStem(folder / "song.caf", burstsAt(30, evenTimes(30, 0.5, 1.0)));
        writeMonoStem(folder / "guitar.caf", burstsAt(30, evenTimes(15, 0.25, 2.0), 44100, 2));
        auto loaded = player->load({{"original", folder / "song.caf"}});
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        auto in = host.inputs(player.player.get(), {{"guitar", folder / "guitar.caf"}}, folder / "song.caf");
        editor = std::make_unique<SyncEditor>(std::move(in));
    }
    void TearDown() override {
        view_.reset();
        QCoreApplication::processEvents();
    }

    // Shows the panel (which opens the editor) and answers the page: 15 bars of 2 s, beats every 0.5 s.
    void show() {
        view_ = std::make_unique<QQuickView>();
        view_->engine()->addImportPath(QStringLiteral("qrc:/"));
        view_->setInitialProperties({{QStringLiteral("editor"), QVariant::fromValue(editor.get())}});
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(900, 360);
        view_->setSource(QUrl(QStringLiteral("qrc:/Harmolade/Alignment/SyncEditorView.qml")));
        ASSERT_EQ(view_->status(), QQuickView::Ready);
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
        ASSERT_EQ(page->questions.size(), 2u) << "the panel opened the editor";
        page->answer(pageBars(15));
        page->answer(pageBeats(60));
    }

    template <class T = QQuickItem>
    T* find(const char* name) const {
        return view_->rootObject()->findChild<T*>(QString::fromUtf8(name));
    }
    bool isShown(const char* name) const {
        const QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    QString textOf(const char* name) const { return find<QObject>(name)->property("text").toString(); }
    void click(const char* name) {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // A point of the strip in window coordinates.
    QPoint inStrip(double x, double y) const { return strip()->mapToScene(QPointF(x, y)).toPoint(); }
    SyncStripItem* strip() const { return find<SyncStripItem>("strip"); }

    // Declared before the view so that it still listens while the view goes.
    CollectedWarnings warnings;
    std::unique_ptr<QQuickView> view_;
};

}  // namespace

TEST_F(SyncEditorViewTest, OpensBeforeThePlayPositionOverTheWholeSong) {
    player->seek(10);
    show();
    EXPECT_EQ(textOf("title"), "Line up the bars");
    EXPECT_EQ(textOf("sourceButton"), "Whole song");
    EXPECT_TRUE(isShown("help"));
    EXPECT_FALSE(isShown("handleRow"));
    EXPECT_FALSE(find<QObject>("undoButton")->property("enabled").toBool()) << "nothing to undo on opening";

    ASSERT_TRUE(waitUntil([&] { return strip() != nullptr; }));
    EXPECT_FALSE(isShown("progress"));
    EXPECT_EQ(strip()->viewStart(), 8) << "2 s before the play position";
    const auto whole = Waveform::load({folder / "song.caf"});
    ASSERT_TRUE(whole);
    EXPECT_EQ(*strip()->waveform(), *whole);
    EXPECT_EQ(strip()->color(), Theme::current().muted);
    EXPECT_EQ(strip()->handles().size(), 15);
    EXPECT_EQ(strip()->beats().size(), 60);
    EXPECT_EQ(strip()->clock(), player->clock());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(SyncEditorViewTest, TheSourceMenuShowsAGeneratedStemsWaveform) {
    show();
    ASSERT_TRUE(waitUntil([&] { return strip() != nullptr; }));
    click("sourceButton");
    QObject* guitar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (guitar = find<QObject>("source_guitar")) != nullptr; }));
    EXPECT_NE(find<QObject>("source_mix"), nullptr);
    EXPECT_EQ(find<QObject>("source_bass"), nullptr) << "no bass stem, no bass entry";
    QMetaObject::invokeMethod(guitar, "triggered");
    EXPECT_EQ(editor->source(), SyncEditor::Source::guitar);
    EXPECT_EQ(textOf("sourceButton"), "Guitar");
    ASSERT_TRUE(waitUntil([&] { return editor->waveforms().contains(SyncEditor::Source::guitar); }));
    const auto stem = Waveform::load({folder / "guitar.caf"});
    ASSERT_TRUE(stem);
    EXPECT_EQ(*strip()->waveform(), *stem);
    EXPECT_EQ(strip()->color(), Theme::current().stems.at("guitar"));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(SyncEditorViewTest, SelectClickDropAndPlayReachThePlayerAndTheHost) {
    player->seek(10);
    show();
    ASSERT_TRUE(waitUntil([&] { return strip() != nullptr; }));

    // Bar 6 (index 5, tab 10) is drawn at x 240: a click on its tag selects it and plays from 8.5 s.
    QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, inStrip(240, 10));
    EXPECT_EQ(editor->selected(), 10.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 8.5);
    EXPECT_TRUE(isShown("handleRow"));
    EXPECT_FALSE(isShown("help"));
    EXPECT_EQ(textOf("handleTitle"), "Bar 6");
    EXPECT_EQ(textOf("handleSubtitle"), "Placed automatically");
    EXPECT_TRUE(isShown("pinHere"));
    EXPECT_FALSE(isShown("removePin"));

    // A click lower down seeks there and clears the selection.
    QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, inStrip(300, 90));
    EXPECT_DOUBLE_EQ(player->currentTime(), 8 + 300.0 / 120);
    EXPECT_EQ(editor->selected(), std::nullopt);
    EXPECT_TRUE(isShown("help"));

    // Bar 7 (tab 12, x 480) dragged 50 points earlier and dropped: pinned where it fell, committed
    // with refill.
    QSignalSpy drops(strip(), &SyncStripItem::drop);
    QTest::mousePress(view_.get(), Qt::LeftButton, Qt::NoModifier, inStrip(480, 12));
    QTest::mouseMove(view_.get(), inStrip(470, 12));
    QTest::mouseMove(view_.get(), inStrip(430, 14));
    QTest::mouseRelease(view_.get(), Qt::LeftButton, Qt::NoModifier, inStrip(430, 14));
    ASSERT_EQ(drops.size(), 1);
    const double dropped = drops[0][1].toDouble();
    ASSERT_EQ(host.commits.size(), 1u);
    EXPECT_TRUE(host.commits[0].refill);
    EXPECT_EQ(tab->timeMap().points(), (std::vector<SyncPoint>{SyncPoint::make(dropped, 12, 6)}));
    EXPECT_EQ(textOf("handleTitle"), "Bar 7");
    EXPECT_TRUE(textOf("handleSubtitle").startsWith("Pinned at 0:11.")) << textOf("handleSubtitle").toStdString();
    EXPECT_TRUE(isShown("removePin"));
    EXPECT_TRUE(find<QObject>("undoButton")->property("enabled").toBool());

    // Play and pause; the strip follows playback and stays where it left off.
    click("playButton");
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(find<QObject>("playButton")->property("text").toString(), "Pause");
    click("playButton");
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(find<QObject>("playButton")->property("text").toString(), "Play");
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(SyncEditorViewTest, ButtonsMenusAndKeysAct) {
    show();
    ASSERT_TRUE(waitUntil([&] { return strip() != nullptr; }));
    view_->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));

    // "." through the monitor selects the first bar; the row's buttons act on it.
    QTest::keyClick(view_.get(), Qt::Key_Period);
    EXPECT_EQ(editor->selected(), 0.0);
    click("pinHere");
    EXPECT_EQ(tab->timeMap().points(), (std::vector<SyncPoint>{SyncPoint::make(0, 0, 0)}));
    click("moveLater");
    EXPECT_GT(tab->timeMap().points().at(0).audioTime, 0.015) << "onto the recording's first attack";
    click("removePin");
    EXPECT_TRUE(tab->timeMap().points().empty());
    EXPECT_EQ(host.commits.size(), 3u);

    // Ctrl+Z through the monitor undoes; plain z is left alone.
    QTest::keyClick(view_.get(), Qt::Key_Z);
    EXPECT_EQ(host.commits.size(), 3u);
    QTest::keyClick(view_.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(host.commits.size(), 4u);
    EXPECT_FALSE(host.commits.back().refill);
    EXPECT_EQ(tab->timeMap().points().size(), 1u);

    // More: "Clear all sync points" only while the map holds a point.
    click("moreButton");
    QObject* clearAll = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (clearAll = find<QObject>("clearAllItem")) != nullptr; }));
    EXPECT_TRUE(clearAll->property("visible").toBool());
    QMetaObject::invokeMethod(find<QObject>("autoSyncItem"), "triggered");
    EXPECT_EQ(host.autoSyncs, 1);
    QMetaObject::invokeMethod(clearAll, "triggered");
    EXPECT_TRUE(tab->timeMap().points().empty());
    EXPECT_FALSE(clearAll->property("visible").toBool()) << "an offset alone: nothing to clear";

    click("undoButton");
    EXPECT_EQ(tab->timeMap().points().size(), 1u);

    QTest::keyClick(view_.get(), Qt::Key_Escape);
    EXPECT_EQ(host.dones, 1);
    click("doneButton");
    EXPECT_EQ(host.dones, 2);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(SyncEditorViewTest, ReopeningStartsWithAnEmptyUndo) {
    show();
    ASSERT_TRUE(waitUntil([&] { return strip() != nullptr; }));
    editor->pinHere(editor->handles().at(3));
    ASSERT_TRUE(editor->canUndo());

    view_.reset();  // closed
    show();         // and opened again
    EXPECT_FALSE(editor->canUndo());
    EXPECT_FALSE(find<QObject>("undoButton")->property("enabled").toBool());
    EXPECT_TRUE(isShown("progress")) << "the waveform is computed afresh";
    EXPECT_EQ(strip(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return strip() != nullptr; }));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(SyncEditorViewTest, AWaveformThatNeverComesLeavesTheStripAreaEmpty) {
    writeFile(folder / "song.caf", "not audio");
    show();
    ASSERT_TRUE(waitUntil([&] { return !editor->showsProgress(); }));
    EXPECT_FALSE(isShown("progress"));
    EXPECT_EQ(strip(), nullptr);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}
