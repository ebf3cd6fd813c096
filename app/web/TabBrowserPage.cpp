/*
 * Takes the view from the browser's webView(), which makes it on first use, and hosts nothing for
 * null.
 */
#include "app/web/TabBrowserPage.h"

namespace harmolade {

TabBrowserPage::TabBrowserPage(QQuickItem* parent) : BorrowedItemHost(parent) { setClip(true); }

void TabBrowserPage::setBrowser(TabBrowser* browser) {
    if (browser_ == browser) return;
    browser_ = browser;
    host(browser_ ? browser_->webView() : nullptr);
    emit browserChanged();
}

}  // namespace harmolade
