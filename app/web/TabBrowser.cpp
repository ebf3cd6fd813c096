/*
 * Runs a web view kept to one tab site and hands on the Guitar Pro files downloaded in it. The
 * view is made on first use and reports through signals: static rules judge navigations and new
 * windows, load events set the loading and failure state, and a finished download ends in
 * `tabAccepted` or a message. Loads, downloads and the page script's reports all write the one
 * `message_`, so the order of those writes decides what the user reads.
 */
#include "app/web/TabBrowser.h"

#include <system_error>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWebEngineProfile>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineScript>

#include "app/account/Analytics.h"
#include "app/shell/Scheduler.h"
#include "app/shell/UrlOpener.h"
#include "app/web/TabPageMessages.h"
#include "app/web/TabSiteProfile.h"
#include "app/web/WebPageUrl.h"
#include "core/Uuid.h"
#include "shared/AppPaths.h"
#include "shared/GuitarProFile.h"

namespace harmolade {

namespace {

const QUrl kTabBrowserViewComponent(QStringLiteral("qrc:/Harmolade/Web/UGWebView.qml"));
const QString kPageScript = QStringLiteral(":/ugassist/scroll.js");

const QString kDownloading = QStringLiteral("Downloading the tab…");
const QString kNotGuitarPro = QStringLiteral("That isn't a Guitar Pro file. Pick a version marked Guitar Pro.");
const QString kDownloadFailed = QStringLiteral("The download didn't finish. Try Download again.");
const QString kLoadFailed = QStringLiteral("Couldn't load the page. Check your connection.");
const QString kScrollDown = QStringLiteral("Scroll down to Download, under the tab");

// Chromium's code for a load that was cancelled (by the user, a new load, or a download taking over).
constexpr int kAborted = -3;

bool isOnDomain(const QString& host, const QString& domain) {
    return !domain.isEmpty() && (host == domain || host.endsWith(u'.' + domain));
}

bool isSignInPath(const QString& path) {
    static const QStringList prefixes = {
        QStringLiteral("/login"),     QStringLiteral("/dialog/"),
        QStringLiteral("/checkpoint"), QStringLiteral("/recover"),
        QStringLiteral("/two_step_verification"), QStringLiteral("/auth"),
        QStringLiteral("/privacy/consent"), QStringLiteral("/cookie/consent"),
    };
    // Covers dialog paths with a version in front, which the plain prefixes miss:
    // "/v12.0/dialog/oauth" matches, "/v12.0/me" doesn't.
    static const QRegularExpression versionedDialog(QStringLiteral("^/v\\d+(\\.\\d+)?/dialog/"),
                                                    QRegularExpression::UseUnicodePropertiesOption);
    const QString lowered = path.toLower();
    for (const QString& prefix : prefixes)
        if (lowered.startsWith(prefix)) return true;
    return versionedDialog.match(lowered).hasMatch();
}


// A resource read as UTF-8; none when missing or unreadable.
std::optional<QString> resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// The page script after Qt's web channel client and a bridge that gives it
// window.webkit.messageHandlers.ugassist.postMessage(body), which sends JSON.stringify(body) to the
// browser, queued until the channel is up. All three run in the application's world.
std::optional<QString> pageScriptSource() {
    const auto client = resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const auto script = resourceText(kPageScript);
    // Without either resource there is no script at all; makeView then leaves it out and the
    // browser works without page messages.
    if (!client || !script) return std::nullopt;
    static const QString bridge = QStringLiteral(R"JS(
(function () {
    var queue = [];
    var target = null;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        target = channel.objects.ugassist;
        queue.splice(0).forEach(function (text) { target.post(text); });
    });
    window.webkit = { messageHandlers: { ugassist: { postMessage: function (body) {
        var text = JSON.stringify(body);
        if (target) target.post(text); else queue.push(text);
    } } } };
})();
)JS");
    // The order counts: the bridge needs the QWebChannel the client defines, and the page script
    // needs the message handler the bridge sets up.
    return *client + u'\n' + bridge + u'\n' + *script;
}

}  // namespace

TabBrowser::TabBrowser(TabSite site, UrlOpener& opener, Analytics& analytics, Scheduler& scheduler, QObject* parent)
    : QObject(parent), site_(std::move(site)), opener_(opener), analytics_(analytics), scheduler_(scheduler) {}

TabBrowser::~TabBrowser() {
    // A download outliving its view would report to nobody; its partial file stays.
    for (auto& [id, download] : running_) {
        if (!download) continue;
        // Disconnected before it is cancelled: cancelling changes the state, and downloadEnded
        // would then erase from `running_` while this loop walks it.
        download->disconnect(this);
        download->cancel();
    }
    // Deleted by hand because the view is a child of this object: left to QObject's destructor, it
    // would go after the member `engine_` that its QML runs in.
    delete view_;
    view_ = nullptr;
}

// ---- the view ----

QQuickItem* TabBrowser::webView() {
    if (!view_) makeView();
    return view_;
}

// Sets up the channel, the page script and the connections before webView returns, so they are in
// place when load sets the first address. A view or channel that can't be made ends the program,
// so later steps rely on both.
void TabBrowser::makeView() {
    engine_ = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine_.get(), kTabBrowserViewComponent);
    // The profile must be in place before the view makes its page.
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("profile"), QVariant::fromValue(TabSiteProfile::shared().profile())}});
    view_ = qobject_cast<QQuickItem*>(made);
    if (!view_) qFatal("The tab browser's web view cannot be made: %s", qPrintable(component.errorString()));
    view_->setParent(this);
    // The channel must live in the world the page script runs in, or `qt.webChannelTransport`
    // would be undefined there. The page's own scripts run in the main world and don't see the
    // bridge.
    view_->setProperty("webChannelWorld", QVariant::fromValue(quint32(QWebEngineScript::ApplicationWorld)));

    pageMessages_ = new TabPageMessages(this, this);
    auto* channel = qobject_cast<QWebChannel*>(view_->property("webChannel").value<QObject*>());
    if (!channel) qFatal("The tab browser's web view has no web channel");
    channel->registerObject(QStringLiteral("ugassist"), pageMessages_);

    if (const auto source = pageScriptSource()) {
        QWebEngineScript script;
        script.setName(QStringLiteral("ugassist"));
        script.setSourceCode(*source);
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(false);
        if (QObject* scripts = view_->property("userScripts").value<QObject*>())
            QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script));
    }

    // The view is known here only as a QQuickItem, so its signals are connected by their text. A
    // signature that doesn't match shows as a warning at run time, not as a compile error.
    connect(view_, SIGNAL(navigationRequested(QWebEngineNavigationRequest*)), this,
            SLOT(decideNavigation(QWebEngineNavigationRequest*)));
    connect(view_, SIGNAL(loadingChanged(QWebEngineLoadingInfo)), this, SLOT(loadingReported(QWebEngineLoadingInfo)));
    connect(view_, SIGNAL(newWindowAsked(QUrl)), this, SLOT(newWindowAsked(QUrl)));
    connect(view_, SIGNAL(downloadArrived(QObject*)), this, SLOT(downloadArrived(QObject*)));
}

QUrl TabBrowser::currentUrl() const { return view_ ? view_->property("url").toUrl() : QUrl(); }

void TabBrowser::load(const QUrl& url) {
    webView();
    // Only a view without an address is sent to `url`; later calls leave the page the user has
    // reached.
    if (!currentUrl().isEmpty()) return;
    view_->setProperty("url", url);
}

void TabBrowser::goBack() {
    if (view_) QMetaObject::invokeMethod(view_, "goBack");
}

void TabBrowser::goForward() {
    if (view_) QMetaObject::invokeMethod(view_, "goForward");
}

void TabBrowser::reload() {
    if (view_) QMetaObject::invokeMethod(view_, "reload");
}

void TabBrowser::tryAgain() {
    if (!view_ || !failedPage_) return;
    const QUrl page = *failedPage_;
    // Reloads when the view still stands at the failed address; otherwise sends it there again.
    // `page` is a copy because a load that starts clears `failedPage_`.
    if (currentUrl() == page)
        reload();
    else
        view_->setProperty("url", page);
}

QString TabBrowser::pageFailedText() { return kLoadFailed; }

void TabBrowser::runInApplicationWorld(const QString& script) {
    QMetaObject::invokeMethod(view_, "runInApplicationWorld", Q_ARG(QVariant, script));
}

// ---- the address rules ----

bool TabBrowser::isAllowed(const TabSite& site, const QUrl& url) {
    const QString host = url.host().toLower();
    if (!host.isEmpty()) {
        if (isOnDomain(host, site.primaryDomain) || isOnDomain(host, site.secondDomain)) return true;
        if (site.accountHosts.contains(host)) return true;
        if (site.facebookHosts.contains(host)) return isSignInPath(url.path());
        return false;
    }
    const QString scheme = url.scheme();
    return scheme == u"about" || scheme == u"blob" || scheme == u"data";
}

std::optional<QUrl> TabBrowser::filteredSearchURL(const TabSite& site, const QUrl& url) {
    if (!url.isValid() || site.primaryDomain.isEmpty()) return std::nullopt;
    if (!url.host().toLower().endsWith(site.primaryDomain) || url.path() != u"/search.php") return std::nullopt;
    // A search that already names a type is left alone. Names are compared decoded, so
    // "type%5B%5D" counts as "type[]".
    const QUrlQuery query(url);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded))
        if (item.first == u"type" || item.first == u"type[]") return std::nullopt;
    // Appended to the query as sent, so the site gets its other items unchanged.
    QUrl filtered = url;
    // The query "value=a%20b" becomes "value=a%20b&type=500"; with no query it is just "type=500".
    const QString sent = url.query(QUrl::FullyEncoded);
    filtered.setQuery(sent.isEmpty() ? QStringLiteral("type=500") : sent + QStringLiteral("&type=500"), QUrl::StrictMode);
    return filtered;
}

TabBrowser::NavigationChoice TabBrowser::navigationChoice(const TabSite& site, const QUrl& url, bool mainFrame) {
    if (url.isEmpty()) return {NavigationAction::cancel, {}};
    // The domain rules apply only to the page itself; a frame inside it may load from elsewhere.
    if (!mainFrame) return {NavigationAction::allow, {}};
    if (isAllowed(site, url)) {
        if (auto filtered = filteredSearchURL(site, url)) return {NavigationAction::loadFiltered, *filtered};
        return {NavigationAction::allow, {}};
    }
    if (isWebPage(url)) return {NavigationAction::openOutside, url};
    return {NavigationAction::cancel, {}};
}

TabBrowser::NewWindowAction TabBrowser::newWindowChoice(const TabSite& site, const QUrl& url) {
    if (url.isEmpty()) return NewWindowAction::drop;
    if (isAllowed(site, url)) return NewWindowAction::loadHere;
    // Only web pages leave for the desktop: a page must not launch file: or other handlers.
    if (isWebPage(url)) return NewWindowAction::openOutside;
    return NewWindowAction::drop;
}

QString TabBrowser::downloadFileName(const QString& suggested) {
    QString name = suggested;
    // Both kinds of separator are cut, so "a/b\c.gp" becomes "c.gp" and the file stays in the
    // folder made for it.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (slash >= 0) name = name.mid(slash + 1);
    name.remove(QChar(0));
    // Tested after the cut: "x/" has become empty and "x/.." has become "..", and both turn into
    // "tab.gp".
    if (name.isEmpty() || name.startsWith(u'.')) return QStringLiteral("tab.gp");
    return name;
}

// ---- what the view reports ----

void TabBrowser::decideNavigation(QWebEngineNavigationRequest* request) {
    const NavigationChoice choice = navigationChoice(site_, request->url(), request->isMainFrame());
    switch (choice.action) {
    case NavigationAction::allow:
        request->accept();
        return;
    case NavigationAction::cancel:
        request->reject();
        return;
    case NavigationAction::openOutside:
        request->reject();
        openOutside(choice.url);
        return;
    // The rejected search is loaded again with a type in its query. When that load comes back
    // here, filteredSearchURL finds the type and returns nothing, so it is allowed and there is no
    // loop.
    case NavigationAction::loadFiltered:
        request->reject();
        // Not from inside the view's own decision.
        QMetaObject::invokeMethod(
            this, [this, url = choice.url] { if (view_) view_->setProperty("url", url); }, Qt::QueuedConnection);
        return;
    }
}

void TabBrowser::newWindowAsked(const QUrl& url) {
    switch (newWindowChoice(site_, url)) {
    case NewWindowAction::loadHere:
        view_->setProperty("url", url);
        return;
    case NewWindowAction::openOutside:
        openOutside(url);
        return;
    case NewWindowAction::drop:
        return;
    }
}

void TabBrowser::openOutside(const QUrl& url) { opener_.open(url); }

void TabBrowser::loadingReported(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        setLoading(true);
        // Chromium's own page about a failure keeps the failure's word in place.
        if (!info.isErrorPage()) {
            setMessage(std::nullopt);
            setFailedPage(std::nullopt);
        }
        copyNavigationState();
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        setLoading(false);
        copyNavigationState();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        setLoading(false);
        copyNavigationState();
        // A page that failed after its answer came (an HTTP error status with a page) shows what it
        // shows; a page that never came (Chromium shows its error page) gets the message.
        const bool cancelled = info.errorCode() == kAborted;
        const bool answered = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && !info.isErrorPage();
        // A download taking over cancels its page load; reporting that would replace kDownloading
        // with a failure. A 404 that brings its own page counts as answered and also sets no
        // message.
        if (!cancelled && !answered) {
            setMessage(kLoadFailed);
            setFailedPage(info.url());
        }
        return;
    }
    }
}

void TabBrowser::copyNavigationState() {
    const bool back = view_ && view_->property("canGoBack").toBool();
    const bool forward = view_ && view_->property("canGoForward").toBool();
    if (back == canGoBack_ && forward == canGoForward_) return;
    canGoBack_ = back;
    canGoForward_ = forward;
    emit navigationChanged();
}

void TabBrowser::setLoading(bool loading) {
    if (loading == isLoading_) return;
    isLoading_ = loading;
    emit navigationChanged();
}

void TabBrowser::setMessage(std::optional<QString> message) {
    if (message == message_) return;
    message_ = std::move(message);
    emit messageChanged();
}

// The signal tells whether there is a failed page, not which: going from none to a page emits,
// while going from one page to another only replaces the address tryAgain uses.
void TabBrowser::setFailedPage(std::optional<QUrl> page) {
    if (page == failedPage_) return;
    const bool failedBefore = failedPage_.has_value();
    failedPage_ = std::move(page);
    if (failedBefore != failedPage_.has_value()) emit pageFailedChanged();
}

// Takes the text the bridge posts, such as {"found": false}. Anything but a JSON object with a
// boolean `found` is dropped silently, so {"found": 1} has no effect.
void TabBrowser::receivePageMessage(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return;
    const QJsonValue found = document.object().value(QStringLiteral("found"));
    if (!found.isBool()) return;
    analytics_.capture(AnalyticsEvent::tabDownloadButtonFound, {{"found", found.toBool()}});
    // The hint only fills an empty place: the message of a running download or a failed load
    // stays.
    if (!found.toBool() && !message_) setMessage(kScrollDown);
}

// ---- downloads ----

void TabBrowser::downloadArrived(QObject* object) {
    auto* download = qobject_cast<QWebEngineDownloadRequest*>(object);
    if (!download || download->state() != QWebEngineDownloadRequest::DownloadRequested) return;
    // Noted now, since the view may show another page when the download ends.
    const QUrl page = currentUrl();
    downloadPage_ = page.isEmpty() ? std::nullopt : std::optional<QUrl>(page);
    setMessage(kDownloading);

    const auto temporary = paths::privateTemporaryFolder();
    if (!temporary) {
        download->cancel();
        setMessage(kDownloadFailed);
        return;
    }
    // A random folder for each download keeps two files of the same name apart.
    const std::filesystem::path folder = *temporary / "tab-downloads" / Uuid::random().toString();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const QString name = downloadFileName(download->suggestedFileName());
    download->setDownloadDirectory(QString::fromStdString(folder.string()));
    download->setDownloadFileName(name);
    // Recorded under the request's id before accept, so downloadEnded finds the path even if the
    // state changes at once.
    downloads_[download->id()] = folder / name.toStdString();
    running_[download->id()] = download;
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [this, download = QPointer(download)](QWebEngineDownloadRequest::DownloadState state) {
                if (download && state != QWebEngineDownloadRequest::DownloadRequested &&
                    state != QWebEngineDownloadRequest::DownloadInProgress)
                    downloadEnded(download);
            });
    download->accept();
}

void TabBrowser::downloadEnded(QWebEngineDownloadRequest* download) {
    running_.erase(download->id());
    const auto entry = downloads_.find(download->id());
    // A second end report for the same id finds no entry and stops here, so a tab is handed on
    // once.
    if (entry == downloads_.end()) return;
    const std::filesystem::path file = entry->second;
    downloads_.erase(entry);
    if (download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
        setMessage(kDownloadFailed);  // a partial file stays where it is
        return;
    }
    if (isGuitarPro(file)) {
        setMessage(std::nullopt);
        emit tabAccepted(QString::fromStdString(file.string()), downloadPage_.value_or(QUrl()));
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    setMessage(kNotGuitarPro);
}

// ---- sign-out ----

void TabBrowser::signOutOfTabSite(std::function<void()> done) {
    // Local and session storage can only be reached from a page of the site: the one shown, if any.
    const QUrl shown = currentUrl();
    // Storage belongs to the page's origin and is shared between script worlds, so clearing it
    // from the application's world empties what the site's own scripts stored. With another host
    // shown, or no view, this step is skipped.
    const QString host = shown.host().toLower();
    if (view_ && (isOnDomain(host, site_.primaryDomain) || isOnDomain(host, site_.secondDomain)))
        runInApplicationWorld(QStringLiteral("try { localStorage.clear(); sessionStorage.clear(); } catch (e) {}"));
    // Runs whatever page is shown. The callback may come after this object is gone, and then
    // `done` isn't called.
    TabSiteProfile::shared().deleteCookies(site_.label, scheduler_,
                                           [self = QPointer(this), done = std::move(done)] {
                                               if (self && done) done();
                                           });
}

}  // namespace harmolade
