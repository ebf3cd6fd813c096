// Pictures of the library window as a user first sees it: the sign-in screen, then the library after
// "Skip sign-in", with a few songs.

#include <gtest/gtest.h>

#include "tests/app/application/ApplicationFixture.h"
#include "tests/support/Screenshots.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

class WindowScreenshotTest : public ::testing::Test, public ApplicationFixture {};

TEST_F(WindowScreenshotTest, SignInThenLibrary) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    for (const auto& [title, artist] : std::vector<std::pair<std::string, std::string>>{
             {"Paper Lanterns", "The Tidewaters"}, {"It's Raining Copper", "Mara Vell"}, {"Harbour Lights", "The Tidewaters"}}) {
        Song song = makeSong(title, artist);
        song.metadataLookedUp = true;
        storeSong(song);
    }
    start();
    QQuickWindow* window = showWindow();
    ASSERT_NE(window, nullptr);
    window->resize(1100, 720);
    QQuickItem* corner = item("signInCornerButton");
    ASSERT_NE(corner, nullptr);
    EXPECT_FALSE(saveScreenshot(*window, QStringLiteral("library-window-sign-in")).empty());

    QMetaObject::invokeMethod(corner, "clicked");
    ASSERT_TRUE(waitUntil([&] { return item("libraryView") != nullptr; }));
    EXPECT_FALSE(saveScreenshot(*window, QStringLiteral("library-window-library")).empty());
}

}  // namespace
