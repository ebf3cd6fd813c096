// The stem of the file name a downloaded track is saved under.

#include <QTextBoundaryFinder>

#include "shared/BlankTrimming.h"
#include "shared/sources/MusicSources.h"

namespace harmolade {

namespace {

constexpr int kMaxCharacters = 80;
// Long enough for 80 characters of most scripts, and with room for the extension within the 255 bytes
// a Linux file name may have.
constexpr qsizetype kMaxBytes = 200;

bool isForbidden(QChar c) {
    switch (c.unicode()) {
    case u'/': case u'\\': case u':': case u'?': case u'%': case u'*': case u'|': case u'"': case u'<': case u'>':
        return true;
    default:
        return false;
    }
}

// At most kMaxCharacters user-visible characters and kMaxBytes of UTF-8, cut between characters.
QString cutToLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (int characters = 0; characters < kMaxCharacters; ++characters) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        bytes += text.mid(end, next - end).toUtf8().size();
        if (bytes > kMaxBytes) break;
        end = next;
    }
    return text.left(end);
}

}  // namespace

QString MusicSources::safeFileName(const QString& title) {
    QString name = title;
    for (QChar& c : name)
        if (isForbidden(c)) c = u'-';
    name = trimmedBlanks(name);
    // The name comes from a server: no control characters, and no leading dot that would hide the file
    // or, alone or doubled, name the folder or its parent.
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control) c = u'-';
    for (QChar& c : name) {
        if (c != u'.') break;
        c = u'-';
    }
    name = cutToLength(name);
    return name.isEmpty() ? QStringLiteral("track") : name;
}

}  // namespace harmolade
