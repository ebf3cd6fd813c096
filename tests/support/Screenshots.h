#pragma once
// Pictures of windows for the closing notes of view work. A test that takes them runs on a private
// Xvfb display (register it with harmolade_xvfb_test); the pictures go to $HARMOLADE_SCREENSHOT_DIR,
// else <build>/screenshots, as <name>.png.

#include <filesystem>

#include <QString>

class QColor;
class QImage;
class QQuickWindow;

namespace harmolade::test {

// True when Qt draws on a real X display (Xvfb), where pictures show what a user would see.
bool onXDisplay();

// Shows the window if needed, waits until it has drawn a frame, and keeps its picture. Returns the
// file, or an empty path when the window never drew or the file cannot be written.
std::filesystem::path saveScreenshot(QQuickWindow& window, const QString& name);

std::filesystem::path screenshotFolder();

// How many pixels of a picture have exactly this colour: a check that a view drew what it marks.
int pixelsOf(const QImage& image, const QColor& color);

}  // namespace harmolade::test
