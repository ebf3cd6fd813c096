#include "app/song/commands/SongCommandsKey.h"

#include <utility>

namespace harmolade {

const std::optional<SongCommands>& SongCommandsKey::songCommands() const {
    if (make_) songCommands_ = std::exchange(make_, nullptr)();
    return songCommands_;
}

void SongCommandsKey::publish(const QObject* owner, SongCommands commands) {
    owner_ = owner;
    make_ = nullptr;
    songCommands_ = std::move(commands);
    ++revision_;
    emit songCommandsChanged();
}

void SongCommandsKey::publishSoon(const QObject* owner, std::function<SongCommands()> make) {
    owner_ = owner;
    make_ = std::move(make);
    ++revision_;
    announceSoon();
}

void SongCommandsKey::announceSoon() {
    if (announcing_) return;
    announcing_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            announcing_ = false;
            emit songCommandsChanged();
        },
        Qt::QueuedConnection);
}

void SongCommandsKey::clear(const QObject* owner) {
    if (owner != owner_ || (!songCommands_ && !make_)) return;
    owner_ = nullptr;
    make_ = nullptr;
    songCommands_.reset();
    ++revision_;
    // Said on the next turn like an opening: a screen closing as the next one opens (a select) has the
    // menu rebuilt once, not for the close and again for the opening.
    announceSoon();
}

}  // namespace harmolade
