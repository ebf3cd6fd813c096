#include "app/shell/UrlOpener.h"

#include <QDesktopServices>

namespace harmolade {

void DesktopUrlOpener::open(const QUrl& url) {
    if (url.isValid()) QDesktopServices::openUrl(url);
}

}  // namespace harmolade
