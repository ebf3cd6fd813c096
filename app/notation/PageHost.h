#pragma once
// What hosts the notation page for a TabController: evaluates scripts in it, says whether its view is
// in a window, and hands the controller the page's messages and each entry into a window.
// The real host is a web view (WebPageHost); tests use a fake.

#include <functional>

#include <QString>
#include <QVariant>

class QQuickItem;

namespace harmolade {

class TabController;

class PageHost {
public:
    // Receives a script's value: numbers, texts, Booleans, lists and maps; an invalid QVariant when the
    // script had no value or failed. Hosts may drop an answer whose page went away.
    using Answer = std::function<void(const QVariant& value)>;

    virtual ~PageHost() = default;

    // From now on, each message the page posts goes to controller->receivePageMessage and each entry
    // of the view into a window to controller->pageEnteredWindow, while the controller exists.
    virtual void attach(TabController* controller) = 0;

    // Evaluates a script without waiting for it; its value and errors are ignored.
    virtual void run(const QString& script) = 0;
    virtual void evaluate(const QString& script, Answer answer) = 0;

    virtual bool isInWindow() const = 0;

    // The item that shows the page, which TabWebView puts on screen; none for hosts without one.
    virtual QQuickItem* item() const { return nullptr; }
};

}  // namespace harmolade
