#include "app/shell/Catalog.h"

#include <QString>

#include "shared/BlankTrimming.h"

namespace harmolade {

std::optional<CatalogSongRef> CatalogSongRef::make(const Song& song) {
    if (!song.artist) return std::nullopt;
    const QString artist = trimmedBlanks(QString::fromStdString(*song.artist));
    if (artist.isEmpty()) return std::nullopt;
    return CatalogSongRef{artist.toStdString(), song.title, std::nullopt, std::nullopt};
}

json::OrderedJson toJson(const CatalogSongRef& ref) {
    json::OrderedJson o = json::OrderedJson::object();
    o["artist"] = ref.artist;
    o["title"] = ref.title;
    if (ref.isrc) o["isrc"] = *ref.isrc;
    if (ref.appleId) o["appleId"] = *ref.appleId;
    return o;
}

void Catalog::tabChanged(const Song& song, const std::optional<std::string>& url) {
    const auto ref = CatalogSongRef::make(song);
    if (!ref) return;
    if (!url) {
        post("/v1/catalog/tab-removed", *ref);
        return;
    }
    json::OrderedJson body = toJson(*ref);
    body["url"] = *url;
    postJson("/v1/catalog/tab", body);
}

}  // namespace harmolade
