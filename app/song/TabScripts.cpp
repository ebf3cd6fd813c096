/*
 * Turns values into the text of one Melodrasco call each and only returns it; running the script
 * is up to the caller. The arguments are written straight into the text, so each function has to
 * give them a form that a script can read.
 */
#include "app/song/TabScripts.h"

#include <QStringBuilder>

#include "core/NumberText.h"

namespace harmolade::tabScripts {

// The normal size 1.0 gives "Melodrasco.setScale(0.9)".
QString setScale(double tabSize) {
    return QStringLiteral("Melodrasco.setScale(") % QString::fromStdString(numberText(tabSize * 0.9)) % QLatin1Char(')');
}

QString setSpeed(float rate) {
    return QStringLiteral("Melodrasco.setSpeed(") % QString::fromStdString(numberText(rate)) % QLatin1Char(')');
}

// Base64 text has no quote, backslash or line break, so it fits between single quotes without
// escaping, and being plain ASCII it survives the Latin-1 conversion unchanged.
QString loadBase64(const QByteArray& tabFile) {
    return QStringLiteral("Melodrasco.loadBase64('") % QString::fromLatin1(tabFile.toBase64()) % QStringLiteral("')");
}

// Tracks 0 and 2 give "Melodrasco.showTracks([0, 2])"; an empty vector gives the empty list "[]".
QString showTracks(const std::vector<int>& tracks) {
    QString list = QStringLiteral("[");
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (i > 0) list += QStringLiteral(", ");
        list += QString::number(tracks[i]);
    }
    return QStringLiteral("Melodrasco.showTracks(") % list % QStringLiteral("])");
}

}  // namespace harmolade::tabScripts
