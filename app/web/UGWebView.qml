import QtQuick
import QtWebEngine
import QtWebChannel

// The tab browser's web view. Its browser (TabBrowser) makes it once, sets its profile, scripts and
// channel, and decides everything it reports; this file only declares it and passes on what QML alone
// hears of: new-window requests and downloads.
WebEngineView {
    id: view

    signal newWindowAsked(url address)
    signal downloadArrived(QtObject download)

    webChannel: WebChannel {}
    // A page that never came is said in the sheet, in the page's place: Chromium's own page would only
    // lie under that word.
    settings.errorPageEnabled: false

    // No new view is ever made: the browser decides where the address goes.
    onNewWindowRequested: request => view.newWindowAsked(request.requestedUrl)

    // The profile is shared: only this view's downloads are its own.
    Connections {
        target: view.profile
        function onDownloadRequested(download) {
            if (download.view === view) view.downloadArrived(download)
        }
    }

    function runInApplicationWorld(script) {
        view.runJavaScript(script, 1)  // the application's world, where the site's scripts cannot see it
    }
}
