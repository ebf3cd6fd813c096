/*
 * Makes markup whose image points at a fake server, and sorts the visible texts holding a given
 * string by whether they would read it as markup.
 */
#include "tests/support/OutsideText.h"

#include <QQuickItem>

#include "tests/support/FakeHttpServer.h"
#include "tests/support/QmlTestWindows.h"

namespace harmolade::test {

QString fetchingMarkup(const FakeHttpServer& server) {
    return QStringLiteral("<b>x</b><img src=\"%1\">").arg(server.url(QStringLiteral("/p.png")).toString());
}

ShownText shownText(QQuickItem* root, const QString& text) {
    constexpr int kPlainText = 0;  // Text.PlainText
    ShownText shown;
    for (QQuickItem* item : allItems(root)) {
        // inherits() also takes in types derived from QQuickText, such as a control's label.
        if (!item->isVisible() || !item->inherits("QQuickText")) continue;
        if (!item->property("text").toString().contains(text)) continue;
        // Any other format counts as markup, Text's default AutoText included.
        if (item->property("textFormat").toInt() == kPlainText)
            ++shown.asWritten;
        else
            shown.asMarkup << QStringLiteral("%1 \"%2\": %3")
                                  .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(),
                                       item->property("text").toString());
    }
    return shown;
}

}  // namespace harmolade::test
