/*
 * Hands the new controller's web view, or null when there is none, to the base class before
 * announcing the change.
 */
#include "app/web/YouTubeVideoHost.h"

namespace harmolade {

YouTubeVideoHost::YouTubeVideoHost(QQuickItem* parent) : BorrowedItemHost(parent) { setClip(true); }

void YouTubeVideoHost::setController(YouTubeVideoController* controller) {
    if (controller_ == controller) return;
    controller_ = controller;
    host(controller_ ? controller_->webView() : nullptr);
    emit controllerChanged();
}

}  // namespace harmolade
