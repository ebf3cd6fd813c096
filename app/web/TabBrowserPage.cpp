#include "app/web/TabBrowserPage.h"

namespace harmolade {

TabBrowserPage::TabBrowserPage(QQuickItem* parent) : QQuickItem(parent) { setClip(true); }

TabBrowserPage::~TabBrowserPage() { release(); }

void TabBrowserPage::setBrowser(TabBrowser* browser) {
    if (browser_ == browser) return;
    release();
    browser_ = browser;
    adopt();
    emit browserChanged();
}

void TabBrowserPage::adopt() {
    if (!browser_) return;
    view_ = browser_->webView();
    view_->setParentItem(this);
    view_->setPosition({0, 0});
    view_->setSize(size());
}

// Gives the view back unless another page has taken it.
void TabBrowserPage::release() {
    if (view_ && view_->parentItem() == this) view_->setParentItem(nullptr);
    view_ = nullptr;
}

void TabBrowserPage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (view_ && view_->parentItem() == this) view_->setSize(newGeometry.size());
}

}  // namespace harmolade
