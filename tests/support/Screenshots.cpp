/*
 * Finds out whether Qt runs on X, saves pictures of windows as PNG files and counts pixels of a
 * colour. Saving first pumps events until the window is exposed and has swapped a frame, then
 * grabs it, and reports each failure it detects as an empty path.
 */
#include "tests/support/Screenshots.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>

#include "tests/support/WaitUntil.h"

namespace harmolade::test {

bool onXDisplay() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

std::filesystem::path screenshotFolder() {
    if (const QString folder = qEnvironmentVariable("HARMOLADE_SCREENSHOT_DIR"); !folder.isEmpty())
        return folder.toStdString();
    return std::filesystem::path(HARMOLADE_BINARY_DIR) / "screenshots";
}

std::filesystem::path saveScreenshot(QQuickWindow& window, const QString& name) {
    bool drawn = false;
    // Connected before show() and update() so that the first frame is not missed. The lambda
    // writes to a local variable, so the connection must be cut before this function returns.
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] { drawn = true; });
    if (!window.isVisible()) window.show();
    window.requestActivate();
    // A window that is already showing and idle would otherwise swap no new frame to wait for.
    window.update();
    const bool ready = waitUntil([&] { return window.isExposed() && drawn; }, std::chrono::seconds(10));
    QObject::disconnect(connection);
    if (!ready) return {};
    spinEvents(std::chrono::milliseconds(100));  // let bindings and animations settle
    const QImage picture = window.grabWindow();
    if (picture.isNull()) return {};
    std::error_code ignored;
    std::filesystem::create_directories(screenshotFolder(), ignored);
    const auto file = screenshotFolder() / (name.toStdString() + ".png");
    if (!picture.save(QString::fromStdString(file.string()))) return {};
    return file;
}

// rgb() leaves out alpha, so pixels that differ only in transparency count as equal.
int pixelsOf(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb()) ++count;
    return count;
}

}  // namespace harmolade::test
