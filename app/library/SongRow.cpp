/*
 * Turns a song and its optional status line into the finished values one list row draws. The
 * constructor does all the work: the static helpers supply the tricky spot count, the detail line
 * and the ring values, and title and detail pass through oneLine last. The row keeps no link to
 * the song, so a changed song needs a new row.
 */
#include "app/library/SongRow.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "app/shell/Artwork.h"
#include "app/library/OneLine.h"

namespace harmolade {

SongRow::SongRow(const Song& song, const std::optional<QString>& status)
    : songID(QString::fromStdString(song.id.toString())),
      title(oneLine(QString::fromStdString(song.title))),
      detail(oneLine(detailLine(song.artist, status, trickySpots(song)))),
      artworkURL(Artwork::imageURL(song)),
      learnedMark(song.learnedAt.has_value()) {
    // Without a fraction the ring fields keep their defaults: no ring, 0 and an empty label.
    if (const auto fraction = ringFractionOf(song)) {
        hasRing = true;
        ringFraction = *fraction;
        ringLabel = ringLabelOf(*fraction);
    }
}

std::optional<QString> SongRow::trickySpots(const Song& song) {
    if (!song.trickySections) return std::nullopt;
    const auto open = std::count_if(song.trickySections->begin(), song.trickySections->end(),
                                    [](const TrickySection& s) { return s.isOpen(); });
    if (open == 0) return std::nullopt;
    return QString::number(open) + (open == 1 ? QStringLiteral(" tricky spot") : QStringLiteral(" tricky spots"));
}

std::optional<double> SongRow::ringFractionOf(const Song& song) {
    // A learned song passes even with no bars played. For the others, absent and empty playedBars
    // both count as never played.
    if (!song.learnedAt && (!song.playedBars || song.playedBars->empty())) return std::nullopt;
    return song.learnedFraction();
}

QString SongRow::ringLabelOf(double fraction) {
    return QString::number(static_cast<long long>(std::round(fraction * 100))) + QStringLiteral(" percent learned");
}

QString SongRow::detailLine(const std::optional<std::string>& artist, const std::optional<QString>& status,
                            const std::optional<QString>& trickySpots) {
    QStringList parts;
    if (artist) parts << QString::fromStdString(*artist);
    if (status) parts << *status;
    if (trickySpots) parts << *trickySpots;
    return parts.join(QStringLiteral(" · "));
}

}  // namespace harmolade
