#pragma once
// Text from outside (a tab, a song file, a server, a peer) that looks like markup, and where the views
// show it: a view must show it as written, never draw it as markup or fetch what it names.

#include <QString>
#include <QStringList>

class QQuickItem;

namespace harmolade::test {

class FakeHttpServer;

// "<b>x</b><img src=…>" with the picture on `server`: drawn as markup it is bold and fetched.
QString fetchingMarkup(const FakeHttpServer& server);

struct ShownText {
    int asWritten = 0;        // visible text items showing `text` in plain format
    QStringList asMarkup;     // those that would read it as markup: class, object name and text
};

// The visible text items at or under `root` (a control's own label included) whose text holds `text`.
ShownText shownText(QQuickItem* root, const QString& text);

}  // namespace harmolade::test
