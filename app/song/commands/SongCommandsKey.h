#pragma once
// Where the song screen in front publishes its commands for the "Song" menu: one object the
// application makes and hands to every song screen and to the menu. A screen publishes while it is
// shown and takes its record back when it closes; a newer screen's record is never taken back by an
// older one. Also carries the screen's request to show or hide the library's sidebar. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QTimer>

#include "app/song/commands/SongCommands.h"

namespace harmolade {

class SongCommandsKey : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The record of the screen in front; none without one. A record published soon is made now.
    const std::optional<SongCommands>& songCommands() const;
    // `owner` identifies the publishing screen.
    void publish(const QObject* owner, SongCommands commands);
    // Publishes the record `make` gives, and says so on the next turn of the event loop: a screen whose
    // state changes many times in one step (as it opens) has the menu rebuilt once. Reads in between
    // get the record made from the state of then.
    void publishSoon(const QObject* owner, std::function<SongCommands()> make);
    // Moves on with every record published or cleared, before songCommandsChanged says so.
    std::uint64_t revision() const { return revision_; }
    // Clears the entry when `owner` published it last; reads see it gone at once, and it is said on the
    // next turn of the event loop, as publishSoon says.
    void clear(const QObject* owner);

    void requestSidebarToggle() { emit sidebarToggleRequested(); }

signals:
    void songCommandsChanged();
    void sidebarToggleRequested();

private:
    void announceSoon();

    mutable std::optional<SongCommands> songCommands_;
    mutable std::function<SongCommands()> make_;
    const QObject* owner_ = nullptr;
    std::uint64_t revision_ = 0;
    bool announcing_ = false;
    QTimer* announcement_ = nullptr;
};

}  // namespace harmolade
