/*
 * Maps a symbol name to the address of its SVG in the application's resources.
 */
#include "app/shell/Icons.h"

#include <QFile>
#include <QLoggingCategory>

namespace harmolade {

namespace {

Q_LOGGING_CATEGORY(lcIcons, "org.harmolade.Harmolade.icons")

}  // namespace

Icons::Icons(QObject* parent) : QObject(parent) {}

QUrl Icons::url(const QString& symbol) {
    const QString path = QStringLiteral(":/Harmolade/icons/") + symbol + QStringLiteral(".svg");
    if (symbol.isEmpty() || symbol.contains(u'/') || !QFile::exists(path)) {
        qCWarning(lcIcons) << "no icon for the symbol" << symbol;
        return {};
    }
    // The path already starts with ":/", so "trash" becomes "qrc:/Harmolade/icons/trash.svg".
    return QUrl(QStringLiteral("qrc") + path);
}

}  // namespace harmolade
