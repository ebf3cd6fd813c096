// The title clean-up and the artist split applied when songs are added and loaded.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

#include "shared/BlankTrimming.h"
#include "shared/Song.h"

namespace harmolade {

namespace {

constexpr auto kWords =
    R"((official|video|audio|lyrics?|visuali[sz]er|\bhd\b|\bhq\b|\b4k\b|remaster|explicit|\bmv\b))";

const QRegularExpression& bracketDecoration() {
    // The leading blanks go with the bracket, so "Song [HD] (Live)" becomes "Song (Live)". The
    // pattern is built once, on the first call.
    static const QRegularExpression re(
        QStringLiteral(R"(\s*[\(\[][^\)\]]*)") + QLatin1String(kWords) + QStringLiteral(R"([^\)\]]*[\)\]])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& commaDecoration() {
    // The end anchor limits this to the part after the last comma: "Hello, Goodbye, Official
    // Video" loses only ", Official Video".
    static const QRegularExpression re(
        QStringLiteral(R"(\s*,[^,]*)") + QLatin1String(kWords) + QStringLiteral(R"([^,]*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Drops the first `count` user-perceived characters.
QString droppingCharacters(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype i = 0; i < count && position >= 0 && position < text.size(); ++i) position = finder.toNextBoundary();
    return position < 0 ? QString() : text.mid(position);
}

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder answers -1 once it is past the end, which stops the loop; an empty text counts 0.
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

}  // namespace

std::string Song::cleanedTitle(const std::string& title) {
    QString text = QString::fromStdString(title);
    text.replace(bracketDecoration(), QString());
    // Brackets must go first: "Song, Live (Official Video)" is then "Song, Live" and keeps its
    // comma part, which this pattern would otherwise have removed whole.
    text.replace(commaDecoration(), QString());
    const QString trimmed = trimmedBlanks(text);
    // A title that is nothing but decoration, such as "(Official Video)", stays as it was rather
    // than becoming empty.
    return trimmed.isEmpty() ? title : trimmed.toStdString();
}

bool Song::splitArtistFromTitle() {
    const QString qTitle = QString::fromStdString(title);
    if (artist) {
        const QString qArtist = QString::fromStdString(*artist);
        if (qTitle.toLower().startsWith(qArtist.toLower() + QStringLiteral(" - "))) {
            // The 3 is the length of " - ": artist "ABBA" and title "Abba - SOS" drop 4 + 3
            // characters and leave "SOS". Lower-casing can change the number of code units, so the
            // length is counted in user-perceived characters.
            title = droppingCharacters(qTitle, characterCount(qArtist) + 3).toStdString();
            return true;
        }
    }
    const QStringList parts = qTitle.split(QStringLiteral(" - "));
    if (parts.size() < 2) return false;
    if (hasEdited("title")) return false;
    // An artist marked as edited stays; any other is replaced by the first part. "A - B - C" gives
    // artist "A" and title "B - C".
    if (!(hasEdited("artist") && artist)) artist = trimmedBlanks(parts.first()).toStdString();
    title = trimmedBlanks(parts.mid(1).join(QStringLiteral(" - "))).toStdString();
    return true;
}

}  // namespace harmolade
