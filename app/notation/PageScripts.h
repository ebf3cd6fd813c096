#pragma once
// The user scripts the notation page gets from its host: the colours and the message bridge before the
// page's first script, and the note editor's style and script once the document has loaded.

#include <optional>

#include <QString>

namespace harmolade::page {

// "window.MELODRASCO_THEME = " + the colour table + ";".
QString themeScript(const QString& pageJson);

// Qt's WebChannel client followed by window.webkit.messageHandlers.melodrasco.postMessage(body),
// which sends JSON.stringify(body) to the host's receiver, queued until the channel is up.
QString messageBridgeScript(const QString& webChannelClient);

// The editor's style sheet as a style element, then its script; none when either is missing.
std::optional<QString> editorScript(const std::optional<QString>& script, const std::optional<QString>& style);

// A resource or file read as UTF-8; none when missing or unreadable.
std::optional<QString> resourceText(const QString& path);

}  // namespace harmolade::page
