#pragma once
// Shows QML whose root item takes a song screen in a test's window: the common start of the song
// screen's view hosts.

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QQuickView>
#include <QString>

namespace harmolade {
class SongScreen;
}

namespace harmolade::test {

// Creates `qml` (named `name` in error messages) with `screen`, sizes it to the window and shows the
// window; stops the test program with the QML errors when the root is not an item.
std::unique_ptr<QObject> showScreenQml(QQuickView& view, SongScreen& screen, const QByteArray& qml,
                                       const QString& name, int width, int height);

}  // namespace harmolade::test
