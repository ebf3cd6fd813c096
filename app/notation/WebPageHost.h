#pragma once
// The notation page in a Qt WebEngine view. The view is made once, from a QML component in an engine of
// its own, and TabWebView places it in whichever window shows the tab (Qt 6.4's QML view cannot take a
// page made in C++). It loads the page from the resources with the theme and the message bridge in place
// before the page's first script and the note editor's style and script once the document is ready.
// The page reads nothing from disk: file access from it is off, navigations away from it are refused
// and nothing can be dropped on it.

#include <map>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include "app/notation/PageHost.h"

class QQmlEngine;
class QWebEngineNavigationRequest;

namespace harmolade {

class PageMessageReceiver;

class WebPageHost final : public QObject, public PageHost {
    Q_OBJECT

public:
    struct Options {
        QUrl page = QUrl(QStringLiteral("qrc:/tabplayer/index.html"));
        QString editorScript = QStringLiteral(":/score/editor.js");
        QString editorStyle = QStringLiteral(":/score/editor.css");
        QString themeJson;  // the theme's page table when empty
    };

    WebPageHost();
    explicit WebPageHost(const Options& options);
    ~WebPageHost() override;

    void attach(TabController* controller) override;
    void run(const QString& script) override;
    void evaluate(const QString& script, Answer answer) override;
    bool isInWindow() const override;
    QQuickItem* item() const override;

    // Whether the view may go to an address: only the page and what lies beside it in the resources.
    static bool isPageAddress(const QUrl& url);

private slots:
    void refuseNavigationAway(QWebEngineNavigationRequest* request);
    void receiveAnswer(int id, const QVariant& value);

private:
    void installScripts(const Options& options);

    QQuickItem* view_ = nullptr;  // owned; deleted before the engine
    PageMessageReceiver* receiver_ = nullptr;
    QPointer<TabController> controller_;
    std::map<int, Answer> answers_;
    int lastAnswer_ = 0;
    int runMethod_ = -1;
};

}  // namespace harmolade
