#pragma once
// One vertical handle of the sync strip: a bar line of the tab, or a pinned sync point that lies on
// no bar line. The sync strip draws them and the sync editor builds them.

#include <optional>

#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

struct Handle {
    Q_GADGET
    QML_VALUE_TYPE(handle)
    Q_PROPERTY(double tabTime MEMBER tabTime)
    Q_PROPERTY(QVariant bar READ barValue)  // a number, or undefined for a point on no bar line
    Q_PROPERTY(bool pinned MEMBER pinned)

public:
    double tabTime = 0;      // seconds of tab time
    std::optional<int> bar;  // zero-based bar whose line this is
    bool pinned = false;     // a sync point the user set lies on it

    QVariant barValue() const { return bar ? QVariant(*bar) : QVariant(); }

    friend bool operator==(const Handle&, const Handle&) = default;
};

}  // namespace harmolade
