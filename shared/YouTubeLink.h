#pragma once
// Links to videos of the video service: finding a video's id in what the user typed or pasted, its
// watch page, the look-up of its title and author through the service's public oEmbed endpoint, and
// the tidying of an author into an artist. The service's addresses are handed in (the application
// takes them from its configuration), so tests point them at 127.0.0.1.

#include <chrono>
#include <optional>
#include <string>

#include <QFuture>
#include <QString>
#include <QUrl>

#include "core/Result.h"

class QNetworkAccessManager;

namespace harmolade::YouTubeLink {

// Where the service lives. A host is accepted together with every subdomain of it.
struct Service {
    QString shortLinkHost;  // "youtu.be"
    QString webHost;        // "youtube.com"; the watch page is on "www." + webHost
    QString embedHost;      // "youtube-nocookie.com"
    QUrl oEmbedEndpoint;    // "https://www.youtube.com/oembed"
};

// A video id is 11 code points, each a Unicode letter or digit, "-" or "_".
bool isVideoID(const QString& candidate);

// The video id in a link (with or without its scheme) to one of the service's pages: a short link,
// "/watch?v=", "/shorts/", "/live/", "/embed/" or "/v/". Nothing for any other text, including text
// holding a space.
std::optional<QString> videoID(const QString& text, const Service& service);

// https://www.<webHost>/watch?v=<id>
QUrl watchURL(const QString& videoID, const Service& service);

// The oEmbed request address: the endpoint with "url" (the watch page) and "format"=json.
QUrl oEmbedURL(const QString& videoID, const Service& service);

// The one failure of a look-up that is not the transport's or the JSON parser's.
enum class LookupError { unavailable };
inline constexpr char kErrorDomain[] = "YouTubeLink";
inline constexpr char kUnavailableText[] =
    "That video isn't available, or its owner doesn't allow it to play in other apps.";
Error makeError(LookupError error);
bool isLookupError(const Error& error, LookupError which);

struct VideoInfo {
    QString title;
    std::optional<QString> author;
    bool operator==(const VideoInfo&) const = default;
};

// Reads an oEmbed answer: status 200 and a JSON object with a text "title", else `unavailable`;
// a body that is not JSON gives the parser's error (domain "json").
Result<VideoInfo> readOEmbedAnswer(int status, const QByteArray& body);

// Asks the oEmbed endpoint for the video's title and author (one GET, no retry). A transport failure
// comes back as it is (domain "network", the reply's error code and text). Main thread.
QFuture<Result<VideoInfo>> lookup(const QString& videoID, QNetworkAccessManager& network, const Service& service,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The author (channel) name without the service's decorations (" - Topic", "VEVO", " Official",
// "Official"), trimmed; nothing when nothing is left.
std::optional<std::string> cleanedArtist(const std::optional<std::string>& author);

// The artist to store for a video song of this title and author.
std::optional<std::string> cleanedArtistAndTitle(const std::string& title, const std::optional<std::string>& author);

}  // namespace harmolade::YouTubeLink
