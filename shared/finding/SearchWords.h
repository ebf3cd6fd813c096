#pragma once
// How the search text becomes words, and when a candidate holds them all. The library and the
// music library match as typed, letter case aside: "cafe" does not find "Café". The files on this
// computer match loosely, accents aside as well.

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

namespace harmolade::searchWords {

// The text lower-cased (full Unicode mapping) and composed (NFC), split at every blank (U+0020 only:
// a tab belongs to its word), empty pieces dropped.
QStringList exactWords(const QString& text);
// The present fields joined by single blanks, lower-cased and composed as the words are.
QString exactHaystack(const std::vector<std::optional<QString>>& fields);
// Every word occurs somewhere in the haystack, in any order; a word may be part of a longer one.
bool holdsEvery(const QString& haystack, const QStringList& words);

// The text decomposed (NFD), its combining marks dropped, case-folded: "Café" and "CAFE" give the
// same.
QString folded(const QString& text);
// The text split at every blank, empty pieces dropped, each piece folded.
QStringList foldedWords(const QString& text);
// Every word occurs in at least one of the (folded) fields.
bool eachInSome(const QStringList& words, const std::vector<QString>& foldedFields);

}  // namespace harmolade::searchWords
