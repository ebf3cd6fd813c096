#pragma once
// The order of an item among its siblings, which decides where a layout places it. Qt Quick lets C++
// alone change it; views that make items at run time place them with this.

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class ItemOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ItemOrder(QObject* parent = nullptr) : QObject(parent) {}

    // Puts `item` just before `sibling`, which has the same parent item; anything else is left alone.
    Q_INVOKABLE void placeBefore(QQuickItem* item, QQuickItem* sibling) const {
        if (item && sibling && item != sibling && item->parentItem() && item->parentItem() == sibling->parentItem())
            item->stackBefore(sibling);
    }
};

}  // namespace harmolade
