/*
 * Builds the page's scripts as text by joining fixed JavaScript with values from the caller. Only
 * the style sheet is quoted, through stringLiteral; the colour table, channel client and editor
 * script go in as they are and must already be valid JavaScript.
 */
#include "app/notation/PageScripts.h"

#include <QFile>

#include "core/JsonCoding.h"

namespace harmolade::page {

namespace {

// A JSON string literal: quotes, backslashes and control characters escaped, slashes as \/ so that
// no "</style>" can appear in it.
QString stringLiteral(const QString& text) {
    // The replace handler turns invalid UTF-8 into the replacement character, where dump would
    // otherwise throw.
    const std::string encoded =
        json::Json(text.toStdString()).dump(-1, ' ', false, json::Json::error_handler_t::replace);
    return QString::fromStdString(encoded).replace(QLatin1Char('/'), QStringLiteral("\\/"));
}

}  // namespace

QString themeScript(const QString& pageJson) { return QStringLiteral("window.MELODRASCO_THEME = ") + pageJson + QLatin1Char(';'); }

QString messageBridgeScript(const QString& webChannelClient) {
    // The leading semicolon ends whatever statement the client leaves open. A body that
    // JSON.stringify cannot turn into text, such as undefined, is dropped. Once the channel is up,
    // splice empties the queue and posts it in order, and later messages go straight to the
    // receiver.
    return webChannelClient + QStringLiteral(R"JS(
;(function () {
  'use strict';
  const waiting = [];
  let receiver = null;
  function postMessage(body) {
    const text = JSON.stringify(body);
    if (typeof text !== 'string') return;
    if (receiver) receiver.post(text);
    else waiting.push(text);
  }
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  window.webkit.messageHandlers.melodrasco = { postMessage };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    receiver = channel.objects.melodrasco;
    for (const text of waiting.splice(0)) receiver.post(text);
  });
})();
)JS");
}

std::optional<QString> editorScript(const std::optional<QString>& script, const std::optional<QString>& style) {
    if (!script || !style) return std::nullopt;
    return QStringLiteral("(function () { const s = document.createElement('style'); s.textContent = ") +
           stringLiteral(*style) +
           QStringLiteral("; document.head.appendChild(s); })();\n") + *script;
}

std::optional<QString> resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

}  // namespace harmolade::page
