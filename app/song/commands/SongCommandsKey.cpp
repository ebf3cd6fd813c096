#include "app/song/commands/SongCommandsKey.h"

namespace harmolade {

void SongCommandsKey::publish(const QObject* owner, SongCommands commands) {
    owner_ = owner;
    songCommands_ = std::move(commands);
    emit songCommandsChanged();
}

void SongCommandsKey::clear(const QObject* owner) {
    if (owner != owner_ || !songCommands_) return;
    owner_ = nullptr;
    songCommands_.reset();
    emit songCommandsChanged();
}

}  // namespace harmolade
