#include "app/song/SongScreenFactory.h"

#include <QTimer>

#include <QQmlEngine>

#include "app/shell/SongLibrary.h"
#include "app/song/SongScreen.h"

namespace harmolade {

SongScreenFactory::SongScreenFactory(SongScreenEnv env, QObject* parent) : QObject(parent), env_(std::move(env)) {}

SongScreen* SongScreenFactory::open(const QString& songId, QObject* owner) {
    const auto id = Uuid::parse(songId.toStdString());
    if (!id) return nullptr;
    auto song = env_.library.song(*id);
    if (!song) return nullptr;
    auto* screen = new SongScreen(env_, std::move(*song), owner);
    // The view that shows it decides when it goes, never the script engine.
    QQmlEngine::setObjectOwnership(screen, QQmlEngine::CppOwnership);
    return screen;
}

void SongScreenFactory::close(SongScreen* screen) {
    if (!screen) return;
    screen->songDisappeared();
    // Deleted on a turn of its own: its views are deleted on the next one, and the two back to back
    // would keep the window waiting twice as long.
    QTimer::singleShot(1, screen, [screen] { delete screen; });
}

}  // namespace harmolade
