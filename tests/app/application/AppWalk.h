#pragma once
// Walking the whole application as a user does, on a real X display: finding what is shown by its
// text, clicking it, opening files as the desktop does, and the way from a fresh home to the library.

#include <filesystem>
#include <vector>

#include <QQmlApplicationEngine>
#include <QString>
#include <QStringList>
#include <Qt>

#include "app/application/HarmoladeApplication.h"
#include "app/application/SingleInstance.h"

class QObject;
class QQuickItem;
class QQuickWindow;

namespace harmolade {
class SongScreen;
}

namespace harmolade::test {

// Twenty seconds at 120 beats per minute: a low thump on every beat and a plucked chord of decaying
// partials on each bar, C, A minor, F and G in turn. Stereo, 44,100 Hz.
inline constexpr double kWalkRecordingSeconds = 20;
bool writeWalkRecording(const std::filesystem::path& file);

// The source tree's resources in `folder`, with `models` (file names of the build's tiny networks)
// as the only network files of its "Models".
std::filesystem::path makeWalkResourceFolder(const std::filesystem::path& folder, const std::vector<const char*>& models);

// The application as main() builds it: answering later starts through the single-instance socket,
// its library window loaded into its own engine. Torn down in the reverse order.
struct AssembledApplication {
    HarmoladeApplication harmolade{HarmoladeApplication::Setup{}};
    SingleInstance instance;
    QQmlApplicationEngine engine;

    // The library window, or null when the socket or the window could not be set up.
    QQuickWindow* start() {
        if (!instance.listen([this](const QList<QUrl>& urls) { harmolade.receiveFromAnotherStart(urls); })) return nullptr;
        return harmolade.loadLibraryWindow(engine);
    }
};

// Whether the item and every item above it is visible, not transparent, and the item has a size.
bool reallyVisible(const QQuickItem& item);

// The visible item showing this text in any shown window (sheets are windows of their own), or null;
// shownButton only finds buttons.
QQuickItem* shownButton(const QString& text);
QQuickItem* shownText(const QString& text);
// The visible item of that object name in any shown window, or null.
QQuickItem* shownNamed(const QString& objectName);
// The first object of this name in any shown window, visible ones first: an item, or an object
// declared in one (a popup, a menu, a sheet's window).
QObject* shownObject(const QString& name);

// The controls of Qt's default style in any shown window, popups and sheets included, each named
// with its text and window: one drawn with the application's default (light) palette rather than the
// theme's, or a button or choice list drawing the style's own panel rather than a face of the theme's.
QStringList controlsOfTheDefaultStyle();

// A click with this button in the middle of the item, once its window has drawn a frame (and so laid
// the item out where it shows it).
void click(QQuickItem& item, Qt::MouseButton button = Qt::LeftButton);

// Opens a file as the desktop does: a start of the application with the file as its argument, which
// hands it to the running one.
bool openFromDesktop(const std::filesystem::path& file);

// Opens a recording from the desktop and waits (up to a minute) for the window's song screen to play
// it; null when it doesn't.
SongScreen* openRecording(QQuickWindow& window, const std::filesystem::path& recording);

// From the sign-in gate of a fresh home to the library: "Skip sign-in", then the question of what the
// user plays, answered for a lead electric guitarist.
bool skipToLibrary();

// Answers the question of what the user plays, shown in `question`, for a lead electric guitarist;
// false when a page did not come or the question stayed.
bool answerInstrumentQuestion(QQuickWindow& question);

}  // namespace harmolade::test
