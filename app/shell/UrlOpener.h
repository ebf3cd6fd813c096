#pragma once
// Opens a web page or other address with the desktop's default application (the browser for web
// pages). Views call it through this seam so tests can see what would have been opened.

#include <QObject>
#include <QUrl>

namespace harmolade {

class UrlOpener : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The outcome is not reported: the desktop shows its own message when nothing can open the address.
    Q_INVOKABLE virtual void open(const QUrl& url) = 0;
    // Opens the address; false when nothing on this computer could be asked to.
    virtual bool tryOpen(const QUrl& url) {
        open(url);
        return true;
    }
};

// Through QDesktopServices.
class DesktopUrlOpener final : public UrlOpener {
    Q_OBJECT

public:
    using UrlOpener::UrlOpener;
    void open(const QUrl& url) override;
    bool tryOpen(const QUrl& url) override;
};

}  // namespace harmolade
