#include "app/notation/TabWebView.h"

namespace harmolade {

TabWebView::TabWebView(QQuickItem* parent) : QQuickItem(parent) {}

TabWebView::~TabWebView() { release(); }

void TabWebView::setController(TabController* controller) {
    if (controller_ == controller) return;
    release();
    controller_ = controller;
    adopt();
    emit controllerChanged();
}

void TabWebView::adopt() {
    if (!controller_) return;
    view_ = controller_->host().item();
    if (!view_) return;
    view_->setParentItem(this);
    view_->setPosition({0, 0});
    view_->setSize(size());
}

// Gives the view back (it belongs to the controller's host) unless another TabWebView has taken it.
void TabWebView::release() {
    if (view_ && view_->parentItem() == this) view_->setParentItem(nullptr);
    view_ = nullptr;
}

void TabWebView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (view_ && view_->parentItem() == this) view_->setSize(newGeometry.size());
}

}  // namespace harmolade
