#pragma once
// Finds the video identifier in a link of the video service that is typed into a search field. A
// plain text scan, no network.

#include <optional>

#include <QString>

namespace harmolade::VideoLink {

// The 11-character identifier of a watch, short, shorts, live, embed or v link of the service
// (a secure scheme is assumed when none is typed); nothing for any other text.
std::optional<QString> videoID(const QString& text);

}  // namespace harmolade::VideoLink
