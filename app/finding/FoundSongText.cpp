/*
 * Turns search hits, offers and locale settings into the strings the find-a-song sheet shows. The
 * functions are independent and keep no state; absent values become nullopt, an empty string or a
 * fallback text.
 */
#include "app/finding/FoundSongText.h"

#include <cmath>
#include <limits>

#include <QStringList>

namespace harmolade::FoundSongText {

std::optional<QString> duration(std::optional<double> seconds) {
    // The range is checked before the cast, because converting a double that does not fit an int
    // is undefined.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 ||
        *seconds >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::nullopt;
    // Fractions are cut off and minutes are not split into hours: 225.9 gives 3:45 and 3725 gives
    // 62:05.
    const int whole = static_cast<int>(*seconds);
    return QString::asprintf("%d:%02d", whole / 60, whole % 60);
}

// Joining only the parts present avoids a stray separator when artist or album is missing.
QString artistAndAlbum(const FoundSong& hit) {
    QStringList parts;
    if (hit.artist) parts << *hit.artist;
    if (hit.album) parts << *hit.album;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString detailLine(const FoundSong& hit) {
    if (const auto* unavailable = std::get_if<FoundSong::Unavailable>(&hit.origin)) return unavailable->reason;
    return hit.detail.value_or(QString());
}

QString hint(const std::vector<QString>& accountNames, const QLocale& locale) {
    QString text = QStringLiteral("Search your Music library, files on this computer");
    if (!accountNames.empty())
        text += QStringLiteral(", and ") +
                locale.createSeparatedList(QStringList(accountNames.begin(), accountNames.end()));
    return text + QStringLiteral(", or paste a YouTube link.");
}

QString offerPrice(const BuyOptions::Offer& offer) {
    return offer.price ? QStringLiteral("Buy on iTunes ") + *offer.price : QStringLiteral("iTunes Store");
}

QString notInYourMusic(const QString& query) {
    return QStringLiteral("\u201C") + query + QStringLiteral("\u201D isn't in your music yet.");
}

QString region(const QLocale& locale) {
    // Without a known territory the code stays empty and US is returned.
    const QString code = locale.territory() == QLocale::AnyTerritory ? QString()
                                                                       : QLocale::territoryToCode(locale.territory());
    return code.isEmpty() ? QStringLiteral("US") : code;
}

}  // namespace harmolade::FoundSongText
