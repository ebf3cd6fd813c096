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
    // On a timer, not a queued call: queued calls run back to back with the others of their turn (a
    // screen's close deletes its views in the same turn), and the menus rebuilt for the change would
    // add to that wait instead of having a turn of their own.
    if (!announcement_) {
        announcement_ = new QTimer(this);
        announcement_->setObjectName(QStringLiteral("songCommandsAnnouncement"));
        announcement_->setSingleShot(true);
        announcement_->setInterval(1);
        connect(announcement_, &QTimer::timeout, this, [this] {
            announcing_ = false;
            emit songCommandsChanged();
        });
    }
    announcement_->start();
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
