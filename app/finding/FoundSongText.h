#pragma once
// The texts of the find-a-song sheet that depend on data: durations, a hit's second line, the hint.

#include <optional>
#include <vector>

#include <QLocale>
#include <QString>

#include "shared/finding/BuyOptions.h"
#include "shared/finding/FoundSong.h"

namespace harmolade::FoundSongText {

// "%d:%02d" of whole minutes and seconds; nothing for a duration that is not finite, negative, or
// too long for a whole number of seconds.
std::optional<QString> duration(std::optional<double> seconds);

// The artist and album that are present, joined by " · ".
QString artistAndAlbum(const FoundSong& hit);

// The unavailable hit's reason, else its detail when not empty, else nothing.
QString detailLine(const FoundSong& hit);

// What the sheet says before anything is typed, naming every connected account.
QString hint(const std::vector<QString>& accountNames, const QLocale& locale);

// The trailing text of the iTunes offer row.
QString offerPrice(const BuyOptions::Offer& offer);

// The "Buy it" headline for the searched text.
QString notInYourMusic(const QString& query);

// The region code of `locale` ("US" when it has none).
QString region(const QLocale& locale);

}  // namespace harmolade::FoundSongText
