#pragma once
// The in-app browser in which the user finds the open song's tab on the tab site and downloads it.
// It owns one web view (made on first use, kept for the browser's life), decides which addresses load
// inside it and which leave for the desktop's browser, saves each download in a folder of its own,
// hands an accepted Guitar Pro file on through tabAccepted, and publishes the navigation state and one
// line of guidance or error for the sheet. Main thread only.
//
// Qt WebEngine offers no hook on responses: Chromium itself turns attachments and types it cannot show
// into downloads. A Guitar Pro name on a response of a type it can show is shown, not downloaded.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "app/web/TabSite.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>

class QQmlEngine;
class QQuickItem;

namespace harmolade {

class Analytics;
class Scheduler;
class TabPageMessages;
class UrlOpener;

class TabBrowser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A tab browser sheet makes its browser.")
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY navigationChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY navigationChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY navigationChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged)
    // The last page asked for never came: the sheet says so in the page's place, with "Try again".
    Q_PROPERTY(bool pageFailed READ pageFailed NOTIFY pageFailedChanged)
    Q_PROPERTY(QString pageFailedText READ pageFailedText CONSTANT)
    Q_PROPERTY(QString tryAgainText READ tryAgainText CONSTANT)

public:
    TabBrowser(TabSite site, UrlOpener& opener, Analytics& analytics, Scheduler& scheduler, QObject* parent = nullptr);
    ~TabBrowser() override;

    bool canGoBack() const { return canGoBack_; }
    bool canGoForward() const { return canGoForward_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QString>& message() const { return message_; }
    bool pageFailed() const { return failedPage_.has_value(); }
    static QString pageFailedText();
    static QString tryAgainText() { return QStringLiteral("Try again"); }
    // The page shown when the latest download started.
    const std::optional<QUrl>& downloadPage() const { return downloadPage_; }
    // Each running download's file, by download id, from the choice of its file until it ends.
    const std::map<quint32, std::filesystem::path>& downloads() const { return downloads_; }
    const TabSite& site() const { return site_; }

    // The web view, made on first use.
    QQuickItem* webView();
    bool hasWebView() const { return view_ != nullptr; }
    // The address the view shows; empty before anything loaded.
    QUrl currentUrl() const;

    // Loads the start page, unless the view already shows a page (so a page the user reached stays).
    void load(const QUrl& url);
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();
    Q_INVOKABLE void reload();
    // Loads the page that failed once more.
    Q_INVOKABLE void tryAgain();

    // Forgets what the tab site stored in the browser (its cookies, the shown site page's local and
    // session storage), then calls `done`. Identity providers keep theirs.
    void signOutOfTabSite(std::function<void()> done);

    // ---- the address rules ----
    // Whether an address loads inside: the site's domains and their subdomains, the identity providers'
    // sign-in hosts, Facebook's sign-in paths, and about:, blob: and data: addresses.
    static bool isAllowed(const TabSite& site, const QUrl& url);
    bool isAllowed(const QUrl& url) const { return isAllowed(site_, url); }
    // A search on the site without a "type" filter, with "type=500" (Guitar Pro) added; none otherwise.
    static std::optional<QUrl> filteredSearchURL(const TabSite& site, const QUrl& url);

    enum class NavigationAction { allow, cancel, openOutside, loadFiltered };
    struct NavigationChoice {
        NavigationAction action;
        QUrl url;  // for openOutside and loadFiltered
        bool operator==(const NavigationChoice&) const = default;
    };
    // What a navigation of a frame of the view to `url` does.
    static NavigationChoice navigationChoice(const TabSite& site, const QUrl& url, bool mainFrame);

    enum class NewWindowAction { loadHere, openOutside, drop };
    // No window is ever opened: an address that is allowed loads in the view, an outside web page goes
    // to the desktop's browser, and anything else is dropped.
    static NewWindowAction newWindowChoice(const TabSite& site, const QUrl& url);

    // The file name a download is saved under: the last part of the suggested name; "tab.gp" for an
    // empty name, ".", "..", or a name starting with ".".
    static QString downloadFileName(const QString& suggested);

    // A message of the page script, as JSON: {"found": Bool}. Anything else is ignored.
    void receivePageMessage(const QByteArray& json);

signals:
    void navigationChanged();
    void messageChanged();
    void pageFailedChanged();
    // An accepted Guitar Pro file (left where it is: the receiver copies what it keeps) and the page it
    // came from (empty when unknown).
    void tabAccepted(const QString& file, const QUrl& page);

private slots:
    void decideNavigation(QWebEngineNavigationRequest* request);
    void loadingReported(const QWebEngineLoadingInfo& info);
    void newWindowAsked(const QUrl& url);
    void downloadArrived(QObject* download);

private:
    void makeView();
    void copyNavigationState();
    void setLoading(bool loading);
    void setMessage(std::optional<QString> message);
    void setFailedPage(std::optional<QUrl> page);
    void openOutside(const QUrl& url);
    void downloadEnded(QWebEngineDownloadRequest* download);
    void runInApplicationWorld(const QString& script);

    TabSite site_;
    UrlOpener& opener_;
    Analytics& analytics_;
    Scheduler& scheduler_;
    std::unique_ptr<QQmlEngine> engine_;
    QQuickItem* view_ = nullptr;  // owned; deleted before the engine
    TabPageMessages* pageMessages_ = nullptr;

    bool canGoBack_ = false;
    bool canGoForward_ = false;
    bool isLoading_ = false;
    std::optional<QString> message_;
    std::optional<QUrl> failedPage_;
    std::optional<QUrl> downloadPage_;
    std::map<quint32, std::filesystem::path> downloads_;
    std::map<quint32, QPointer<QWebEngineDownloadRequest>> running_;  // cancelled when the browser goes

    QString messageText() const { return message_.value_or(QString()); }
};

}  // namespace harmolade
