#pragma once
// Whether an address is a web page (http or https), as opposed to the application's own pages or a
// file: only web pages may leave a web view for the user's browser.

#include <QUrl>

namespace harmolade {

inline bool isWebPage(const QUrl& url) { return url.scheme() == u"http" || url.scheme() == u"https"; }

}  // namespace harmolade
