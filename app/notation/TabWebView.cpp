/*
 * Passes the controller's view item to the base class, or null when the controller is cleared,
 * then announces the change.
 */
#include "app/notation/TabWebView.h"

namespace harmolade {

TabWebView::TabWebView(QQuickItem* parent) : BorrowedItemHost(parent) {}

void TabWebView::setController(TabController* controller) {
    if (controller_ == controller) return;
    controller_ = controller;
    host(controller_ ? controller_->host().item() : nullptr);
    emit controllerChanged();
}

}  // namespace harmolade
