/*
 * Shows a borrowed item by reparenting it, and checks its parent before later changes because
 * another host may have taken it.
 */
#include "app/shell/BorrowedItemHost.h"

namespace harmolade {

BorrowedItemHost::BorrowedItemHost(QQuickItem* parent) : QQuickItem(parent) {}

BorrowedItemHost::~BorrowedItemHost() { release(); }

void BorrowedItemHost::host(QQuickItem* item) {
    // Hosting the same item again detaches it first, then attaches it anew.
    release();
    item_ = item;
    if (!item_) return;
    item_->setParentItem(this);
    item_->setPosition({0, 0});
    item_->setSize(size());
}

// Gives the item back unless another host has taken it.
void BorrowedItemHost::release() {
    if (item_ && item_->parentItem() == this) item_->setParentItem(nullptr);
    item_ = nullptr;
}

void BorrowedItemHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // An item taken by another host is sized there.
    if (item_ && item_->parentItem() == this) item_->setSize(newGeometry.size());
}

}  // namespace harmolade
