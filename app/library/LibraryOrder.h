#pragma once
// The order of the library list: the songs that match the search field, cut into sections by a
// grouping and ordered inside each section. A pure computation over the songs it is given; nothing is
// kept between calls, so the list asks again whenever songs, query, grouping or sort change.
//
// Texts are ordered with the current locale's collation, case ignored and accents kept, digits one by
// one (no numeric ordering); the search ignores case and keeps accents. Every sort is stable.

#include <array>
#include <optional>
#include <vector>

#include <QString>
#include <QStringView>

#include "shared/Song.h"

namespace harmolade {

class LibraryOrder {
public:
    // In the order the choices are offered.
    enum class Grouping { songs, artists, albums, genres };
    enum class Sort { recentlyAdded, recentlyPlayed, title, artist, needsPractice };

    static constexpr std::array<Grouping, 4> allGroupings{Grouping::songs, Grouping::artists, Grouping::albums,
                                                          Grouping::genres};
    static constexpr std::array<Sort, 5> allSorts{Sort::recentlyAdded, Sort::recentlyPlayed, Sort::title,
                                                  Sort::artist, Sort::needsPractice};

    // The texts the settings store and the choice controls show ("Songs", "Recently Added" …).
    static QString rawText(Grouping grouping);
    static QString rawText(Sort sort);
    // Only an exact raw text (case and spaces included) names a choice.
    static std::optional<Grouping> groupingFromRawText(QStringView text);
    static std::optional<Sort> sortFromRawText(QStringView text);

    // "Unknown Artist", "Unknown Album", "Unknown Genre": the section of songs without the field.
    // Nothing for the songs grouping.
    static std::optional<QString> unknownTitle(Grouping grouping);

    // The songs of one section, pointing into the list handed to sections(), so they live as long as
    // that list does.
    struct SongSection {
        std::optional<QString> title;  // none for the one section of the songs grouping
        std::vector<const Song*> songs;
    };

    // From stored texts: one that names no choice gives "Songs" or "Recently Added".
    static LibraryOrder fromStoredTexts(QStringView grouping, QStringView sort, QString query = {});

    Grouping grouping = Grouping::songs;
    Sort sort = Sort::recentlyAdded;
    QString query;  // exactly as typed

    // The filtered songs cut into sections, each sorted, in display order. The songs grouping gives
    // one untitled section even when it is empty; the others give no section for no songs.
    std::vector<SongSection> sections(const std::vector<Song>& songs) const;
    // The songs that match the query, in their given order.
    std::vector<const Song*> filtered(const std::vector<Song>& songs) const;
    // The songs ordered by `sort`, ties in their given order.
    std::vector<const Song*> sorted(std::vector<const Song*> songs) const;

    // Whether the trimmed query occurs in the text, case ignored, accents kept, canonically equivalent
    // forms matching. An empty query occurs nowhere.
    static bool contains(const QString& text, const QString& trimmedQuery);
};

}  // namespace harmolade
