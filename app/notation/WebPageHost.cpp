/*
 * Builds the web view from a QML component and drives it through the meta-object system, because
 * C++ sees it only as a QQuickItem. The constructor wires the message channel, the signals and the
 * user scripts first and sets the address last, so all are in place when the page loads. After
 * that, run() sends scripts with no result, while evaluate() files a callback under a number that
 * receiveAnswer() uses to find it again. Messages from the page go through the receiver to the
 * attached controller.
 */
#include "app/notation/WebPageHost.h"

#include <QCoreApplication>
#include <QJSValue>
#include <QPointer>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWebChannel>
#include <QWebEngineNavigationRequest>
#include <QWebEngineScript>

#include "app/notation/PageMessageReceiver.h"
#include "app/notation/PageScripts.h"
#include "app/notation/TabController.h"
#include "app/shell/Theme.h"

namespace harmolade {

namespace {

const QUrl kViewComponent(QStringLiteral("qrc:/Harmolade/Notation/NotationWebView.qml"));

QWebEngineScript userScript(const QString& name, const QString& source, QWebEngineScript::InjectionPoint point) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    // The main world is the page's own, so these scripts and the page see the same globals.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// One engine makes every page's view, for as long as the application runs: an engine of each page's
// own would be started and torn down, with its types, each time a song screen opens and closes.
QQmlEngine& pageEngine() {
    // The application owns the engine, so the pointer turns null when the application is
    // destroyed, and a later call under a new application makes a fresh engine.
    static QPointer<QQmlEngine> engine;
    if (!engine) engine = new QQmlEngine(QCoreApplication::instance());
    return *engine;
}

}  // namespace

WebPageHost::WebPageHost() : WebPageHost(Options{}) {}

WebPageHost::WebPageHost(const Options& options) {
    QQmlComponent component(&pageEngine(), kViewComponent);
    view_ = qobject_cast<QQuickItem*>(component.create());
    if (!view_) qFatal("The notation page's web view cannot be made: %s", qPrintable(component.errorString()));
    // This sets ownership only. The visual parent, which decides where the view appears, is set
    // separately.
    view_->setParent(this);
    // Looked up once by its one-argument signature; run() then invokes it by index for each
    // script.
    runMethod_ = view_->metaObject()->indexOfMethod("runJavaScript(QString)");

    // Dropped items are never taken, so a dropped file cannot replace the page.
    view_->setFlag(QQuickItem::ItemAcceptsDrops, false);
    view_->setProperty("backgroundColor", Theme::current().ground);
    if (auto* settings = view_->property("settings").value<QObject*>())
        settings->setProperty("localContentCanAccessFileUrls", false);

    receiver_ = new PageMessageReceiver(this);
    auto* channel = qobject_cast<QWebChannel*>(view_->property("webChannel").value<QObject*>());
    if (!channel) qFatal("The notation page's web view has no web channel");
    // The page finds the receiver under this exact name, so the two sides must agree on it.
    channel->registerObject(QStringLiteral("melodrasco"), receiver_);

    // The view's class is unknown here at compile time, so these two connections are made by name
    // and their signatures must match the signals as text.
    connect(view_, SIGNAL(navigationRequested(QWebEngineNavigationRequest*)), this,
            SLOT(refuseNavigationAway(QWebEngineNavigationRequest*)));
    connect(view_, SIGNAL(answered(int, QVariant)), this, SLOT(receiveAnswer(int, QVariant)));
    connect(view_, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) {
        if (window && controller_) controller_->pageEnteredWindow();
    });

    // Scripts must be inserted before the address is set, or the page could start without its
    // theme and bridge.
    installScripts(options);
    view_->setProperty("url", options.page);
}

WebPageHost::~WebPageHost() {
    // Pending answers are dropped without being called. The view is deleted here, while the
    // members still exist; left to the QObject parent, it would go only after them.
    answers_.clear();
    delete view_;
    view_ = nullptr;
}

void WebPageHost::installScripts(const Options& options) {
    QObject* scripts = view_->property("userScripts").value<QObject*>();
    if (!scripts) qFatal("The notation page's web view takes no user scripts");
    const auto insert = [scripts](const QWebEngineScript& script) {
        QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script));
    };

    const QString theme = options.themeJson.isEmpty() ? Theme::current().pageJSON() : options.themeJson;
    insert(userScript(QStringLiteral("theme"), page::themeScript(theme), QWebEngineScript::DocumentCreation));

    const auto client = page::resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!client) qFatal("Qt's web channel client script is missing");
    insert(userScript(QStringLiteral("messages"), page::messageBridgeScript(*client), QWebEngineScript::DocumentCreation));

    // When there is no editor script to insert, the page simply loads without it, whereas a
    // missing channel client is fatal.
    const auto editor = page::editorScript(page::resourceText(options.editorScript), page::resourceText(options.editorStyle));
    if (editor) insert(userScript(QStringLiteral("editor"), *editor, QWebEngineScript::DocumentReady));
}

void WebPageHost::attach(TabController* controller) {
    // Kept here for the window notice alone; page messages reach the controller through the
    // receiver.
    controller_ = controller;
    receiver_->setController(controller);
}

void WebPageHost::run(const QString& script) {
    view_->metaObject()->method(runMethod_).invoke(view_, Qt::DirectConnection, Q_ARG(QString, script));
}

void WebPageHost::evaluate(const QString& script, Answer answer) {
    const int id = ++lastAnswer_;
    // Stored before the call, so that even an answer arriving during it finds its entry. Numbers
    // start at 1 and are not reused.
    answers_.emplace(id, std::move(answer));
    QMetaObject::invokeMethod(view_, "evaluate", Q_ARG(QVariant, id), Q_ARG(QVariant, script));
}

void WebPageHost::receiveAnswer(int id, const QVariant& value) {
    const auto it = answers_.find(id);
    if (it == answers_.end()) return;
    // The callback is taken out and its entry erased before it runs, so it may call evaluate()
    // itself, and a second answer with the same number is ignored.
    const Answer answer = std::move(it->second);
    answers_.erase(it);
    // Lists and objects come from QML as script values.
    answer(value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value);
}

bool WebPageHost::isInWindow() const { return view_->window() != nullptr; }

QQuickItem* WebPageHost::item() const { return view_; }

// For example, qrc:/tabplayer/index.html passes, qrc:/score/editor.js fails on the prefix, and a
// path such as /tabplayer/../score/editor.js has the prefix but fails on the "/../" test.
bool WebPageHost::isPageAddress(const QUrl& url) {
    return url.scheme() == u"qrc" && url.host().isEmpty() && url.path().startsWith(u"/tabplayer/") &&
           !url.path().contains(u"/../");
}

void WebPageHost::refuseNavigationAway(QWebEngineNavigationRequest* request) {
    if (isPageAddress(request->url()))
        request->accept();
    else
        request->reject();
}

}  // namespace harmolade
