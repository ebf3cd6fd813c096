#pragma once
// What one song's row in the library list shows: its artwork, its title, a detail line (artist,
// preparation status, open tricky spots) and how much of it is learned. A value made from the song and
// its status line each time the list builds the row; SongRow.qml draws it.

#include <optional>

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include "shared/Song.h"

namespace harmolade {

class SongRow {
    Q_GADGET
    Q_PROPERTY(QString songID MEMBER songID)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QUrl artworkURL MEMBER artworkURL)
    Q_PROPERTY(bool hasRing MEMBER hasRing)
    Q_PROPERTY(double ringFraction MEMBER ringFraction)
    Q_PROPERTY(QString ringLabel MEMBER ringLabel)
    Q_PROPERTY(bool learnedMark MEMBER learnedMark)

public:
    SongRow() = default;
    // `status` is the song's status line (statusLine()), or none.
    SongRow(const Song& song, const std::optional<QString>& status);

    // "2 tricky spots", "1 tricky spot"; none without open sections.
    static std::optional<QString> trickySpots(const Song& song);
    // The learned fraction for the ring; none for a song never played nor learned, or without a bar
    // count.
    static std::optional<double> ringFractionOf(const Song& song);
    // "13 percent learned" for 0.125: the percent rounded, halves away from zero.
    static QString ringLabelOf(double fraction);
    // The present parts joined by " · "; empty when none is present.
    static QString detailLine(const std::optional<std::string>& artist, const std::optional<QString>& status,
                              const std::optional<QString>& trickySpots);

    QString songID;  // the song's identifier, upper case
    QString title;
    QString detail;
    QUrl artworkURL;  // empty: the placeholder
    bool hasRing = false;
    double ringFraction = 0;
    QString ringLabel;
    bool learnedMark = false;  // a check mark over the ring

    bool operator==(const SongRow&) const = default;
};

}  // namespace harmolade
