#pragma once
// Qt Quick windows built from QML text for the input tests, and a key handler that records.

#include <memory>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/input/SongKeyHandler.h"

namespace harmolade::test {

// A shown, focused window made from QML whose root is a Window.
class QmlWindow {
public:
    explicit QmlWindow(const QByteArray& qml, bool activate = true);
    ~QmlWindow();

    QQuickWindow& window() const { return *window_; }
    QQmlEngine& engine() { return engine_; }

    template <typename T = QQuickItem>
    T* find(const char* objectName) const {
        return window_->findChild<T*>(QString::fromUtf8(objectName));
    }
    QQuickItem* item(const char* objectName) const { return find<QQuickItem>(objectName); }

    // A property of the root Window object.
    QVariant property(const char* name) const { return window_->property(name); }

    // Makes this window the focused one.
    void activate();

private:
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
};

// Records every key it is offered and answers as told.
class RecordingKeyHandler : public QObject, public SongKeyHandler {
    Q_OBJECT
    Q_INTERFACES(harmolade::SongKeyHandler)

public:
    bool answer = true;
    std::vector<SongKey> keys;

    bool handleKey(const SongKey& key) override {
        keys.push_back(key);
        return answer;
    }
};

// Makes the window the focused one and waits until it is.
void activateWindow(QWindow& window);

// The centre of an item in its window's coordinates.
QPoint centreOf(const QQuickItem& item);

}  // namespace harmolade::test
