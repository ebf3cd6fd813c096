#pragma once
// The one event filter of a Qt Quick window that the input monitors share. It offers every key
// press to the window's key monitors (the latest registered first) and every wheel event to its
// wheel monitors, and swallows what a monitor takes.
//
// A key is offered when the window receives its ShortcutOverride, before any shortcut or focused
// item sees it: a taken key accepts the override, so no shortcut fires, and its key press is then
// swallowed; a refused key goes on to the shortcuts and the focused item as usual. A key press
// that came without an override is offered on its own.

#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QQuickItem;
class QQuickWindow;
class QWheelEvent;

namespace harmolade {

// An item that wants the key presses of its window.
class KeyMonitor {
public:
    virtual ~KeyMonitor() = default;
    // True when the key is taken and must reach nothing else.
    virtual bool offerKey(const QKeyEvent& event) = 0;
};

// An item that wants the wheel events of its window.
class WheelMonitor {
public:
    virtual ~WheelMonitor() = default;
    // True when the event is taken and must reach nothing else.
    virtual bool offerWheel(const QWheelEvent& event) = 0;
};

class WindowInputFilter final : public QObject {
    Q_OBJECT

public:
    // The window's filter, made and installed on first use; it lives as long as the window.
    static WindowInputFilter& of(QQuickWindow& window);

    // Monitors register while they are in the window and unregister when they leave it or end.
    // `monitor` is `item` itself, seen through its interface.
    void addKeyMonitor(QQuickItem* item, KeyMonitor* monitor);
    void addWheelMonitor(QQuickItem* item, WheelMonitor* monitor);
    void removeMonitorsOf(const QQuickItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowInputFilter(QQuickWindow& window);

    template <typename Monitor>
    struct Entry {
        QPointer<QQuickItem> item;  // guards the monitor: both are the same object
        Monitor* monitor;
    };

    // The ShortcutOverride already answered, so that its key press is not offered twice.
    struct Offered {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp;
        bool autoRepeat;
        bool taken;
    };

    bool offerKey(const QKeyEvent& event);
    bool offerWheel(const QWheelEvent& event);
    static bool sameKey(const Offered& offered, const QKeyEvent& event);

    std::vector<Entry<KeyMonitor>> keyMonitors_;
    std::vector<Entry<WheelMonitor>> wheelMonitors_;
    std::optional<Offered> offered_;
};

}  // namespace harmolade
