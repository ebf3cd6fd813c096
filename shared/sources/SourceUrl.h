#pragma once
// Request addresses of the media-server clients, and the reading of a server address the user typed.

#include <map>
#include <optional>

#include <QString>
#include <QUrl>

namespace harmolade {

// Query items by name; a map, so they are always written sorted by name.
using QueryItems = std::map<QString, QString>;

// `base` with `path` appended after exactly one "/" (its own "/" stay separators) and, when `query` is
// not empty, the items as the whole query, sorted by name. The query is percent-encoded here, with
// "+" always written as "%2B" (servers read a bare "+" as a space), and Qt never re-encodes it.
QUrl withPath(const QUrl& base, const QString& path, const QueryItems& query = {});

// The base address of a typed server address: trimmed, without trailing "/", "http://" put in front
// of a local host and "https://" in front of any other when no scheme was typed. Nothing for an empty
// text, a text with a space, a scheme other than "http" or "https" as written, or no host.
std::optional<QUrl> fromServerAddress(const QString& typed);

}  // namespace harmolade
