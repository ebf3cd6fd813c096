#pragma once
// The intake of song files and arriving tabs, and the song the library window should open next.
// Main thread.
//
// Stand-in until the song-file intake arrives: it routes by extension and keeps what arrived;
// nothing is imported yet.

#include <optional>
#include <string>

#include <QList>
#include <QObject>
#include <QUrl>

#include "shared/Song.h"

namespace harmolade {

class SongLibrary;

class SongImporter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString songToOpenID READ songToOpenID NOTIFY songToOpenChanged)

public:
    // A song file being installed: one row of the library list while it lasts.
    struct Incoming {
        Uuid id;
        std::optional<std::string> title;
        double fraction = 0;  // of the installation done, 0…1
        bool operator==(const Incoming&) const = default;
    };

    explicit SongImporter(SongLibrary& library, QObject* parent = nullptr);

    // A Guitar Pro file arrives as a tab, a song file joins the incoming song files; every other
    // address is ignored.
    void handle(const QUrl& url);

    const std::optional<Song>& songToOpen() const { return songToOpen_; }
    void setSongToOpen(std::optional<Song> song);
    QString songToOpenID() const;

    const std::optional<QUrl>& arrivingTab() const { return arrivingTab_; }
    const QList<QUrl>& incoming() const { return incoming_; }

signals:
    void songToOpenChanged();

private:
    [[maybe_unused]] SongLibrary& library_;
    std::optional<Song> songToOpen_;
    std::optional<QUrl> arrivingTab_;
    QList<QUrl> incoming_;
};

}  // namespace harmolade
