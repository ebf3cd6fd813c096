#pragma once
// Shows a song screen's QML in a test's window: the common start of the song screen's view hosts
// (QML whose root item takes a screen) and of its screenshot tests (the whole song screen view, as
// the application shows a song).

#include <chrono>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QQuickView>
#include <QSignalSpy>
#include <QString>
#include <gtest/gtest.h>

#include "app/song/SongScreenEnv.h"
#include "app/song/SongScreenFactory.h"
#include "core/Uuid.h"

namespace harmolade {
class SongScreen;
}

namespace harmolade::test {

// Creates `qml` (named `name` in error messages) with `screen`, sizes it to the window and shows the
// window; stops the test program with the QML errors when the root is not an item.
std::unique_ptr<QObject> showScreenQml(QQuickView& view, SongScreen& screen, const QByteArray& qml,
                                       const QString& name, int width, int height);

// The song screen view of one song in a window of its own, its screens made from `env` with the real
// notation page, so that the tab is drawn as a user sees it. The view is loaded but not shown.
class SongScreenWindow {
public:
    SongScreenWindow(SongScreenEnv env, const Uuid& songId, int width, int height);
    ~SongScreenWindow();

    QQuickView& view() { return view_; }
    // The screen the view made; none when it did not load.
    SongScreen* screen() const { return screen_; }
    // Whether the view loaded and made its screen.
    ::testing::AssertionResult loaded();
    // Shows the window; the notation page starts drawing the tab.
    void show() { view_.show(); }
    // Whether the notation page has drawn the tab's tracks, waiting up to `timeout` for it.
    ::testing::AssertionResult waitForTab(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // loaded(), show() and waitForTab(): the song on screen with its tab drawn.
    ::testing::AssertionResult showWithTab();

private:
    SongScreenFactory factory_;  // outlives the view, which closes its screen through it
    QQuickView view_;
    SongScreen* screen_ = nullptr;
    std::unique_ptr<QSignalSpy> tabDrawn_;
};

}  // namespace harmolade::test
