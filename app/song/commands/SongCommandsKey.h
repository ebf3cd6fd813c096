#pragma once
// Where the song screen in front publishes its commands for the "Song" menu: one object the
// application makes and hands to every song screen and to the menu. A screen publishes while it is
// shown and takes its record back when it closes; a newer screen's record is never taken back by an
// older one. Also carries the screen's request to show or hide the library's sidebar. Main thread only.

#include <optional>

#include <QObject>

#include "app/song/commands/SongCommands.h"

namespace harmolade {

class SongCommandsKey : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The record of the screen in front; none without one.
    const std::optional<SongCommands>& songCommands() const { return songCommands_; }
    // `owner` identifies the publishing screen.
    void publish(const QObject* owner, SongCommands commands);
    // Clears the entry when `owner` published it last.
    void clear(const QObject* owner);

    void requestSidebarToggle() { emit sidebarToggleRequested(); }

signals:
    void songCommandsChanged();
    void sidebarToggleRequested();

private:
    std::optional<SongCommands> songCommands_;
    const QObject* owner_ = nullptr;
};

}  // namespace harmolade
