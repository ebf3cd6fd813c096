#pragma once
// The symbols views name ("trash") and the SVG that draws each. The table is
// resources/icons/icons.json: every symbol is drawn by a lucide-static icon or by one of our own
// SVGs, and the build copies each into the resources as :/Harmolade/icons/<symbol>.svg.
// The icons are drawn in "currentColor"; views tint them (a control's icon.color).

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Icons(QObject* parent = nullptr);

    // The icon of a symbol, or an empty address (with a warning) for a symbol the table lacks.
    static QUrl url(const QString& symbol);

    Q_INVOKABLE QUrl source(const QString& symbol) const { return url(symbol); }
};

}  // namespace harmolade
