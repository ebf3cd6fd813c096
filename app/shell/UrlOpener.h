#pragma once
// Opens a web page or other address with the desktop's default application (the browser for web
// pages). Views call it through this seam so tests can see what would have been opened.

#include <functional>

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
    // Opens the address and tells `done` on the main thread, perhaps later, whether it opened: for a
    // local folder or file, whether the desktop's opener succeeded, not only whether it started.
    virtual void openChecked(const QUrl& url, std::function<void(bool opened)> done) { done(tryOpen(url)); }
};

// Through QDesktopServices.
class DesktopUrlOpener final : public UrlOpener {
    Q_OBJECT

public:
    using UrlOpener::UrlOpener;
    void open(const QUrl& url) override;
    bool tryOpen(const QUrl& url) override;
    // A local item goes to xdg-open (as QDesktopServices would send it), whose exit status says
    // whether anything could open it; QDesktopServices only says that xdg-open started.
    void openChecked(const QUrl& url, std::function<void(bool opened)> done) override;
};

}  // namespace harmolade
