/*
 * Passes the page script's text on to the browser as UTF-8, leaving the parsing to
 * receivePageMessage.
 */
#include "app/web/TabPageMessages.h"

#include "app/web/TabBrowser.h"

namespace harmolade {

TabPageMessages::TabPageMessages(TabBrowser* browser, QObject* parent) : QObject(parent), browser_(browser) {}

void TabPageMessages::post(const QString& text) {
    if (browser_) browser_->receivePageMessage(text.toUtf8());
}

}  // namespace harmolade
