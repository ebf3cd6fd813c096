#include "app/shell/UrlOpener.h"

#include <QDesktopServices>

namespace harmolade {

void DesktopUrlOpener::open(const QUrl& url) { (void)tryOpen(url); }

bool DesktopUrlOpener::tryOpen(const QUrl& url) { return url.isValid() && QDesktopServices::openUrl(url); }

}  // namespace harmolade
