/*
 * Reduces artist and title to one comparable key by lower-casing both and dropping everything but
 * letters, marks and numbers.
 */
#include "app/account/MatchKey.h"

#include <QChar>
#include <QList>
#include <QString>

#include "shared/Song.h"

namespace harmolade {

namespace {

bool isAlphanumeric(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString keyPart(const std::string& text) {
    QString kept;
    // Goes by whole code points, since a letter outside the basic plane takes two QChars, neither
    // of them a letter by itself.
    for (const char32_t c : QString::fromStdString(text).toLower().toUcs4())
        if (isAlphanumeric(c)) kept += QString::fromUcs4(&c, 1);
    return kept;
}

}  // namespace

std::string matchKey(const std::optional<std::string>& artist, const std::string& title) {
    // keyPart() drops '|' as a symbol, so the only one left separates the parts; without an artist
    // the key starts with it.
    return (keyPart(artist.value_or(std::string())) + u'|' + keyPart(Song::cleanedTitle(title))).toStdString();
}

}  // namespace harmolade
