/*
 * Implements two kinds of matching, each of which prepares the search text and the candidate in
 * the same way before comparing. The exact kind looks for words in one joined haystack, the folded
 * kind in separate fields. Both compare case-sensitively because letter case is already evened
 * out, so raw text must not be passed to the comparing functions.
 */
#include "shared/finding/SearchWords.h"

#include <algorithm>

namespace harmolade::searchWords {

namespace {

QStringList blankSeparated(const QString& text) { return text.split(u' ', Qt::SkipEmptyParts); }

QString exactForm(const QString& text) { return text.toLower().normalized(QString::NormalizationForm_C); }

}  // namespace

QStringList exactWords(const QString& text) { return blankSeparated(exactForm(text)); }

QString exactHaystack(const std::vector<std::optional<QString>>& fields) {
    QStringList present;
    for (const std::optional<QString>& field : fields)
        if (field) present << *field;
    return exactForm(present.join(u' '));
}

// True when there are no words. Words from `exactWords` hold no blank, so none can match across
// the joint between two fields.
bool holdsEvery(const QString& haystack, const QStringList& words) {
    return std::all_of(words.begin(), words.end(),
                       [&](const QString& word) { return haystack.contains(word, Qt::CaseSensitive); });
}

QString folded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        // A character beyond U+FFFF takes two UTF-16 units; they are tested as one code point and
        // kept or dropped together.
        const bool pair = decomposed[i].isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate();
        const char32_t point = pair ? QChar::surrogateToUcs4(decomposed[i], decomposed[i + 1]) : decomposed[i].unicode();
        if (!QChar::isMark(point)) bare.append(QStringView(decomposed).mid(i, pair ? 2 : 1));
        if (pair) ++i;
    }
    return bare.toCaseFolded();
}

QStringList foldedWords(const QString& text) {
    QStringList words = blankSeparated(text);
    for (QString& word : words) word = folded(word);
    // A piece made only of combining marks folds to nothing, and an empty word would be found in
    // any field.
    words.removeAll(QString());
    return words;
}

bool eachInSome(const QStringList& words, const std::vector<QString>& foldedFields) {
    return std::all_of(words.begin(), words.end(), [&](const QString& word) {
        return std::any_of(foldedFields.begin(), foldedFields.end(),
                           [&](const QString& field) { return field.contains(word, Qt::CaseSensitive); });
    });
}

}  // namespace harmolade::searchWords
