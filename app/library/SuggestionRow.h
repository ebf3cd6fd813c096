#pragma once
// What the row of a song the maker's server suggests shows: the title, then the artist with a short
// reason ("Tab used by 3 players", "In your library"). Drawn by SuggestionRow.qml.

#include <QMetaType>
#include <QObject>
#include <QString>

#include "app/shell/Catalog.h"

namespace harmolade {

class SuggestionRow {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString secondLine MEMBER secondLine)

public:
    SuggestionRow() = default;
    explicit SuggestionRow(const Catalog::Suggestion& suggestion);

    // "In your library" for an owned song, else "Tab used by <n> player(s)".
    static QString detail(const Catalog::Suggestion& suggestion);

    QString title;
    QString secondLine;  // the artist (even when empty) and the reason

    bool operator==(const SuggestionRow&) const = default;
};

}  // namespace harmolade
