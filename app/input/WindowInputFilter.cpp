/*
 * Sits in front of a window's event delivery and lets registered monitors swallow keys and wheel
 * events. Monitors enter and leave two vectors; eventFilter walks the matching one for an event,
 * and its return value decides whether the window gets to see that event. The answer to a
 * ShortcutOverride waits in offered_ for the key press that follows: the same press uses it up, a
 * different one discards it and is offered afresh.
 */
#include "app/input/WindowInputFilter.h"

#include <algorithm>

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

namespace harmolade {

WindowInputFilter::WindowInputFilter(QQuickWindow& window) : QObject(&window) {
    window.installEventFilter(this);
}

WindowInputFilter& WindowInputFilter::of(QQuickWindow& window) {
    // The window's own children serve as the registry: the constructor parents the filter to the
    // window, so later calls find it here.
    if (auto* existing = window.findChild<WindowInputFilter*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new WindowInputFilter(window);
}

void WindowInputFilter::addKeyMonitor(QQuickItem* item, KeyMonitor* monitor) {
    // Registering an item again replaces its entry and moves it to the back, where it is asked
    // first.
    std::erase_if(keyMonitors_, [item](const auto& entry) { return entry.item == item; });
    keyMonitors_.push_back({item, monitor});
}

void WindowInputFilter::addWheelMonitor(QQuickItem* item, WheelMonitor* monitor) {
    std::erase_if(wheelMonitors_, [item](const auto& entry) { return entry.item == item; });
    wheelMonitors_.push_back({item, monitor});
}

void WindowInputFilter::removeMonitorsOf(const QQuickItem* item) {
    // Entries whose item has gone go too.
    const auto gone = [item](const auto& entry) { return !entry.item || entry.item == item; };
    std::erase_if(keyMonitors_, gone);
    std::erase_if(wheelMonitors_, gone);
}

bool WindowInputFilter::sameKey(const Offered& offered, const QKeyEvent& event) {
    // The timestamp tells a new press of the same key from the one already answered.
    return offered.key == event.key() && offered.modifiers == event.modifiers() &&
           offered.timestamp == event.timestamp() && offered.autoRepeat == event.isAutoRepeat();
}

bool WindowInputFilter::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        auto& key = *static_cast<QKeyEvent*>(event);
        const bool taken = offerKey(key);
        // Refusals are stored too, otherwise the press after a refused override would be offered a
        // second time.
        offered_ = Offered{key.key(), key.modifiers(), key.timestamp(), key.isAutoRepeat(), taken};
        if (!taken) return false;
        key.accept();  // no shortcut fires for a taken key
        return true;
    }
    case QEvent::KeyPress: {
        auto& key = *static_cast<QKeyEvent*>(event);
        if (offered_ && sameKey(*offered_, key)) {
            const bool taken = offered_->taken;
            offered_.reset();
            return taken;
        }
        offered_.reset();
        return offerKey(key);
    }
    case QEvent::Wheel:
        return offerWheel(*static_cast<QWheelEvent*>(event));
    default:
        return false;
    }
}

namespace {

// Offers an event to the monitors, latest registered first, until one takes it. By index: a
// monitor may unregister others while it handles the event.
template <typename Entries, typename Offer>
bool offerInTurn(const Entries& entries, Offer offer) {
    for (auto i = entries.size(); i-- > 0;) {
        // The vector may have shrunk since the count was taken. With three entries, if the one at
        // 2 removes two, index 1 is skipped and 0 is asked next.
        if (i >= entries.size()) continue;
        const auto& entry = entries[i];
        if (entry.item && offer(*entry.monitor)) return true;
    }
    return false;
}

}  // namespace

bool WindowInputFilter::offerKey(const QKeyEvent& event) {
    return offerInTurn(keyMonitors_, [&event](KeyMonitor& monitor) { return monitor.offerKey(event); });
}

bool WindowInputFilter::offerWheel(const QWheelEvent& event) {
    return offerInTurn(wheelMonitors_, [&event](WheelMonitor& monitor) { return monitor.offerWheel(event); });
}

}  // namespace harmolade
