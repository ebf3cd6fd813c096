#pragma once
// A place on screen for an item that belongs to someone else (a web view its controller keeps alive
// between screens): while hosted, the item is this one's child and fills it. Any number of hosts may
// come and go; the item moves to the last one that took it, and a host that goes gives it back only
// while it still holds it.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class BorrowedItemHost : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit BorrowedItemHost(QQuickItem* parent = nullptr);
    ~BorrowedItemHost() override;

protected:
    // Takes `item` (none: shows nothing), giving back the item held before.
    void host(QQuickItem* item);
    QQuickItem* hosted() const { return item_; }
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void release();

    QPointer<QQuickItem> item_;
};

}  // namespace harmolade
