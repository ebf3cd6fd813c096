/*
 * Builds the MIME type list and the dialog filters for tabs and song files. Both Guitar Pro
 * functions start from one ordered extension list, and both filters are written by filter().
 */
#include "shared/DocumentTypes.h"

#include <QMimeDatabase>

namespace harmolade {

namespace {

// The order of the extensions in the filters; guitarProExtensions() is a set.
const QStringList& orderedGuitarProExtensions() {
    // Names the same five extensions as guitarProExtensions(), so a change to one list has to be
    // made in the other.
    static const QStringList extensions = {QStringLiteral("gp"), QStringLiteral("gpx"), QStringLiteral("gp5"),
                                           QStringLiteral("gp4"), QStringLiteral("gp3")};
    return extensions;
}

QString filter(const QString& description, const QStringList& extensions) {
    // "gp" and "gpx" become "*.gp *.gpx *.GP *.GPX".
    QStringList globs;
    for (const QString& extension : extensions) globs << QStringLiteral("*.") + extension;
    for (const QString& extension : extensions) globs << QStringLiteral("*.") + extension.toUpper();
    return description + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
}

}  // namespace

QStringList guitarProContentTypes() {
    QStringList types;
    const QMimeDatabase database;
    // The made-up name "tab.gp" asks by extension alone; an extension may match several types or
    // none.
    for (const QString& extension : orderedGuitarProExtensions())
        for (const QMimeType& type : database.mimeTypesForFileName(QStringLiteral("tab.") + extension))
            types << type.name();
    // Keeps the list from being empty when the database knows none of the extensions.
    types << QString::fromLatin1(guitarProType);
    types.removeDuplicates();
    return types;
}

QStringList guitarProNameFilters() {
    return {filter(QStringLiteral("Guitar Pro files"), orderedGuitarProExtensions())};
}

QStringList songFileNameFilters() {
    return {filter(QStringLiteral("Harmolade songs"), {QStringLiteral("harmolade")})};
}

}  // namespace harmolade
