#pragma once
// The separation queue: turns a song's recording into stems, one song at a time, with a status per
// song that the views observe. Main thread.
//
// Stand-in until the separation queue arrives: songs are queued and keep the status "queued";
// nothing is separated yet.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "core/Uuid.h"
#include "shared/Song.h"

namespace harmolade {

class SongLibrary;

class SongPreparer : public QObject {
    Q_OBJECT

public:
    struct Status {
        enum class Kind { queued, running, failed };
        Kind kind = Kind::queued;
        double fraction = 0;  // while running
        std::string message;  // when failed
        bool operator==(const Status&) const = default;
    };

    explicit SongPreparer(SongLibrary& library, QObject* parent = nullptr);

    const std::map<Uuid, Status>& status() const { return status_; }
    std::optional<Status> status(const Uuid& id) const;

    // Queues the song for separation unless it is already queued or running.
    void prepare(const Song& song);

    // Queues every song of the library that has a recording and no stems yet, unless it is already
    // queued or running; a failed song is queued again.
    void resumePending();

signals:
    void statusChanged();

private:
    SongLibrary& library_;
    std::map<Uuid, Status> status_;
    std::vector<Uuid> queue_;
};

}  // namespace harmolade
