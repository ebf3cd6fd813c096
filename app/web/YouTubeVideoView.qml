import QtQuick
import QtWebEngine
import QtWebChannel

// The video player's web view. Its controller (YouTubeVideoController) makes it, gives it its page and
// the page functions to run, and decides every navigation; this file only declares it and passes on
// new-window requests, which QML alone hears of.
WebEngineView {
    id: view

    signal newWindowAsked(url address)

    // The player starts when the song screen asks, without a click in the page.
    settings.playbackRequiresUserGesture: false
    settings.showScrollBars: false
    webChannel: WebChannel {}

    // No new view is ever made: the controller decides where the address goes.
    onNewWindowRequested: request => view.newWindowAsked(request.requestedUrl)

    function showPage(text, base) {
        view.loadHtml(text, base)
    }

    function runPageScript(script) {
        view.runJavaScript(script)
    }
}
