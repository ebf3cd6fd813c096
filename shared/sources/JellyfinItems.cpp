// One item of a Jellyfin or Emby items reply as a track.

#include <algorithm>

#include "shared/sources/JellyfinClient.h"
#include "shared/sources/SourceJson.h"

namespace harmolade {

namespace {

using sourcing::member;

// A null pointer and a value of another JSON type both give nothing, so callers can pass a lookup
// result on without testing it. The type test has to come first because get<std::string>() throws
// on anything but a string.
std::optional<QString> text(const json::Json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> text(const json::Json& object, const char* key) { return text(member(object, key)); }

// The first media source, when "MediaSources" is a non-empty array of objects.
const json::Json* firstMediaSource(const json::Json& item) {
    // One entry that is not an object rejects the whole list, even when the first entry is good.
    // track() then takes the extension from the item itself and gets no size.
    const json::Json* sources = member(item, "MediaSources");
    if (!sources || !sources->is_array() || sources->empty()) return nullptr;
    if (!std::all_of(sources->begin(), sources->end(), [](const json::Json& s) { return s.is_object(); })) return nullptr;
    return &sources->front();
}

// The first name in "Artists" wins. A missing or empty list, or one holding anything but texts,
// falls back to "AlbumArtist".
std::optional<QString> artistOf(const json::Json& item) {
    const json::Json* artists = member(item, "Artists");
    if (artists && artists->is_array() && !artists->empty() &&
        std::all_of(artists->begin(), artists->end(), [](const json::Json& a) { return a.is_string(); }))
        return text(&artists->front());
    return text(item, "AlbumArtist");
}

// The media source's container goes before the item's own. It is lower-cased before the
// comparison, so "MPEG" also becomes "mp3". Other values pass through as they are: "mov,mp4" stays
// whole here, and trackFileName() later turns it into "audio" because of the comma.
std::optional<QString> extensionOf(const json::Json& item, const json::Json* source) {
    std::optional<QString> container = source ? text(*source, "Container") : std::nullopt;
    if (!container) container = text(item, "Container");
    if (!container) return std::nullopt;
    QString extension = container->toLower();
    return extension == QLatin1String("mpeg") ? QStringLiteral("mp3") : extension;
}

// Unlike the extension, the size has no fallback on the item: without a media source it stays
// unknown.
std::optional<std::int64_t> sizeOf(const json::Json* source) {
    return source ? sourcing::wholeNumberMember(*source, "Size") : std::nullopt;
}

// The "Primary" tag when "ImageTags" is an object of texts that has one.
std::optional<QString> primaryImageTag(const json::Json& item) {
    const json::Json* tags = member(item, "ImageTags");
    if (!tags || !tags->is_object()) return std::nullopt;
    // A single tag that is not a text discards them all, a valid "Primary" included, and track()
    // then tries the album's picture.
    if (!std::all_of(tags->begin(), tags->end(), [](const json::Json& tag) { return tag.is_string(); }))
        return std::nullopt;
    return text(*tags, "Primary");
}

}  // namespace

std::optional<SourceTrack> JellyfinClient::track(const json::Json& item) const {
    if (!item.is_object()) return std::nullopt;
    const auto id = text(item, "Id");
    const auto name = text(item, "Name");
    if (!id || !name) return std::nullopt;
    const json::Json* source = firstMediaSource(item);
    const QUrl& base = account().baseURL;

    SourceTrack track;
    track.id = *id;
    track.title = *name;
    track.artist = artistOf(item);
    track.album = text(item, "Album");
    // A tick is 100 nanoseconds, so ten million make a second: 2,150,000,000 ticks give 215
    // seconds. Anything but a number leaves the duration as it was.
    if (const json::Json* ticks = member(item, "RunTimeTicks"); ticks && ticks->is_number())
        track.duration = ticks->get<double>() / 10'000'000.0;
    track.fileExtension = extensionOf(item, source);
    track.size = sizeOf(source);

    const auto picture = [&base](const QString& owner, const QString& tag) {
        return withPath(base, QStringLiteral("Items/%1/Images/Primary").arg(owner),
                        {{QStringLiteral("maxHeight"), QStringLiteral("300")}, {QStringLiteral("tag"), tag}});
    };
    // The track's own picture comes first. The album's needs both its identifier and its tag,
    // since the address is built from the two; with either missing, no artwork address is set.
    if (const auto tag = primaryImageTag(item)) {
        track.artworkURL = picture(*id, *tag);
    } else if (const auto albumID = text(item, "AlbumId"), albumTag = text(item, "AlbumPrimaryImageTag");
               albumID && albumTag) {
        track.artworkURL = picture(*albumID, *albumTag);
    }

    if (account().kind == SourceKind::emby)
        track.downloadURL = withPath(base, QStringLiteral("Audio/%1/stream").arg(*id), {{QStringLiteral("static"), QStringLiteral("true")}});
    else
        track.downloadURL = withPath(base, QStringLiteral("Items/%1/Download").arg(*id));

    // This request is never sent. It only lets authorize() write the headers for the account's
    // kind, which are then copied into the track, so that trackDownloadRequest() can set them
    // again without knowing the kind of server.
    QNetworkRequest request(base);
    authorize(request, account().kind, sources(), token());
    for (const QByteArray& header : request.rawHeaderList())
        track.downloadHeaders[QString::fromLatin1(header)] = QString::fromUtf8(request.rawHeader(header));
    return track;
}

}  // namespace harmolade
