// The tour's coach mark on the song screen, offscreen: it loads without a word from QML, points at the
// play button the tour's first step marks, goes in full screen and comes back after, and shows its
// bubble without an arrow where its step marks no control.

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/practice/CoachTargets.h"
#include "app/practice/Tutorial.h"
#include "app/song/SongScreenFactory.h"
#include "app/song/SongSettings.h"
#include "app/song/layout/SongLayout.h"
#include "app/song/tour/SongTour.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using namespace std::chrono_literals;

TEST(TourViews, TheCoachMarkPointsAtItsControlAndHidesInFullScreen) {
    test::CollectedWarnings warnings;
    test::SongScreenScene scene;
    scene.settings.setValue(keys::tutorialStep, 0);
    const Song song = scene.addSong([](Song& s) { s.id = Tutorial::songID(); });
    SongScreenFactory factory(scene.env());
    {
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setInitialProperties({{QStringLiteral("screens"), QVariant::fromValue(&factory)},
                                   {QStringLiteral("songId"), QString::fromStdString(song.id.toString())}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1100, 700);
        view.setSource(QUrl(QStringLiteral("qrc:/Harmolade/Song/SongScreenView.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready);
        auto* screen = qvariant_cast<SongScreen*>(view.rootObject()->property("screen"));
        ASSERT_NE(screen, nullptr);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const auto mark = [&] { return view.rootObject()->findChild<QQuickItem*>(QStringLiteral("coachMark")); };
        const auto arrow = [&]() -> QQuickItem* {
            return mark() ? mark()->findChild<QQuickItem*>(QStringLiteral("coachArrow")) : nullptr;
        };

        // The play button reports where it is; the bubble points at it.
        ASSERT_TRUE(test::waitUntil([&] { return screen->coachTargets()->frame(Tutorial::Step::play).has_value(); }, 5s));
        ASSERT_TRUE(test::waitUntil([&] { return mark() != nullptr; }, 5s));
        EXPECT_EQ(mark()->property("text").toString(),
                  "Press play. The tab follows the band, and the cursor shows where they are.");
        ASSERT_TRUE(test::waitUntil([&] { return arrow() && arrow()->isVisible(); }, 5s));

        // Full screen: no coach mark; it comes back after.
        screen->layout()->setFullScreen(true);
        ASSERT_TRUE(test::waitUntil([&] { return mark() == nullptr; }, 5s));
        screen->layout()->setFullScreen(false);
        ASSERT_TRUE(test::waitUntil([&] { return mark() != nullptr; }, 5s));

        // The select step marks no control: the bubble, without an arrow.
        screen->settings().setTutorialStep(2);
        ASSERT_TRUE(test::waitUntil([&] { return mark() && mark()->property("step").toInt() == 2; }, 5s));
        test::spinEvents(50ms);
        EXPECT_FALSE(arrow() && arrow()->isVisible());

        // Skipping from the bubble ends the tour.
        QMetaObject::invokeMethod(mark(), "skip");
        EXPECT_EQ(scene.settings.value(keys::tutorialStep), Tutorial::tourEnded);
        ASSERT_TRUE(test::waitUntil([&] { return mark() == nullptr; }, 5s));
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

}  // namespace
}  // namespace harmolade
