#pragma once
// The model of the tab browser sheet: the browser it owns while presented, what happens each time the
// sheet is shown, the hand-over of an accepted tab, and the toolbar's and "More" menu's commands.
// Made by the song screen for one song, with an optional start address.

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "app/web/TabBrowser.h"
#include "app/web/TabExplainer.h"
#include "shared/Song.h"

namespace harmolade {

class Analytics;
class Scheduler;
class Settings;
class UrlOpener;

class TabBrowserSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The song screen makes the tab browser sheet.")
    Q_PROPERTY(harmolade::TabBrowser* browser READ browser CONSTANT)
    Q_PROPERTY(harmolade::TabExplainer* help READ help CONSTANT)
    Q_PROPERTY(QString songTitle READ songTitle CONSTANT)
    Q_PROPERTY(bool showingHelp READ showingHelp NOTIFY showingHelpChanged)

public:
    struct Services {
        Settings& settings;
        Analytics& analytics;
        UrlOpener& opener;
        Scheduler& scheduler;
    };

    TabBrowserSheet(Song song, std::optional<QUrl> startURL, TabSite site, Services services, QObject* parent = nullptr);

    TabBrowser* browser() const { return browser_; }
    TabExplainer* help() const { return help_; }
    QString songTitle() const { return QString::fromStdString(song_.title); }
    bool showingHelp() const { return showingHelp_; }

    // Receives an accepted Guitar Pro file and the page it came from (empty when unknown).
    std::function<void(const QString& file, const QUrl& page)> onTab;

    // The address the browser opens first: the start address when it is on the site, else the search.
    QUrl startAddress() const;

    // Each time the sheet is shown: the app expects a tab for this song, the browser hands tabs to the
    // sheet, and an empty browser loads the start address.
    Q_INVOKABLE void appear();
    // "Done".
    Q_INVOKABLE void done();
    // "Open in Browser": the shown page, or the song's search, in the desktop's browser.
    Q_INVOKABLE void openInBrowser();
    // "How this works", and its close.
    Q_INVOKABLE void showHelp();
    Q_INVOKABLE void closeHelp();
    // "Sign out of this site": then the page reloads.
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void goBack() { browser_->goBack(); }
    Q_INVOKABLE void goForward() { browser_->goForward(); }

    // The browser's accepted file: reported, passed on, and the sheet closes.
    void handOver(const QString& file, const QUrl& page);

signals:
    void showingHelpChanged();
    // The sheet should close.
    void dismissed();

private:
    void expectTab();
    void setShowingHelp(bool showing);

    Song song_;
    std::optional<QUrl> startURL_;
    Services services_;
    TabBrowser* browser_;
    TabExplainer* help_;
    bool showingHelp_ = false;
};

}  // namespace harmolade
