/*
 * Decides which names and extensions count as audio, for a single file and for a dialog's filter.
 * Both go through isAudioType(), which accepts a type when its own name or that of an ancestor
 * starts with "audio/".
 */
#include "shared/AudioFileTypes.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace harmolade {

namespace {

bool isAudioTypeName(const QString& name) { return name.startsWith(QLatin1String("audio/")); }

bool isAudioType(const QMimeType& type) {
    if (isAudioTypeName(type.name())) return true;
    for (const QString& ancestor : type.allAncestors())
        if (isAudioTypeName(ancestor)) return true;
    return false;
}

}  // namespace

bool isAudioFile(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    // Only the bare name is passed on, so the answer rests on the extension and not on whether the
    // file exists.
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    if (QFileInfo(name).suffix().isEmpty()) return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // The default type, application/octet-stream, is what the database answers when nothing
    // matches.
    if (!type.isValid() || type.isDefault()) return false;
    return isAudioType(type);
}

QStringList audioNameFilters() {
    // Plain extension globs only ("*.mp3"); the database also has patterns a dialog cannot use.
    static const QRegularExpression plain(QStringLiteral("^\\*\\.[A-Za-z0-9][A-Za-z0-9_+-]*$"));
    QStringList extensions;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        if (!isAudioType(type)) continue;
        // mid(2) drops the "*."; lower-casing before removeDuplicates() merges globs such as *.C
        // and *.c.
        for (const QString& glob : type.globPatterns())
            if (plain.match(glob).hasMatch()) extensions << glob.mid(2).toLower();
    }
    extensions.removeDuplicates();
    extensions.sort();
    QStringList globs;
    for (const QString& extension : extensions) globs << QStringLiteral("*.") + extension;
    for (const QString& extension : extensions) globs << QStringLiteral("*.") + extension.toUpper();
    return {QStringLiteral("Audio files (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

}  // namespace harmolade
