import QtQuick
import QtWebEngine
import QtWebChannel

// The web view of the notation page. Its host (WebPageHost) configures it, loads the page and places it;
// this file only declares it and hands script values back.
WebEngineView {
    id: view

    signal answered(int id, var value)

    webChannel: WebChannel {}

    function evaluate(id, script) {
        view.runJavaScript(script, function (value) { view.answered(id, value) })
    }
}
