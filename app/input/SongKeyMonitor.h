#pragma once
// Hands the key presses meant for a screen to its handler as SongKeys, and leaves alone every key
// that belongs to text editing, a sheet, another window, a popup or a list's Up/Down navigation.

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/input/InputMonitorItem.h"
#include "app/input/SongKeyHandler.h"

namespace harmolade {

class SongKeyMonitor : public InputMonitorItem, public KeyMonitor {
    Q_OBJECT
    QML_ELEMENT
    // A QObject implementing SongKeyHandler, held weakly; none passes every key on.
    Q_PROPERTY(QObject* handler READ handler WRITE setHandler NOTIFY handlerChanged)

public:
    explicit SongKeyMonitor(QQuickItem* parent = nullptr);

    QObject* handler() const { return handlerObject_; }
    void setHandler(QObject* handler);

    bool offerKey(const QKeyEvent& event) override;

signals:
    void handlerChanged();

protected:
    void joinWindow(WindowInputFilter& filter) override;

private:
    QPointer<QObject> handlerObject_;
    SongKeyHandler* handler_ = nullptr;  // valid while handlerObject_ is
};

}  // namespace harmolade
