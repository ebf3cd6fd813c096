/*
 * Turns a song file's manifest into JSON and back. Both directions spell out the same six keys, so
 * a key renamed in one must be renamed in the other. Reading stops with an exception at the first
 * missing or mistyped value, and decodeManifest() is where such exceptions become an error Result.
 */
#include "shared/songfile/SongBundleManifest.h"

namespace harmolade::SongBundle {

json::OrderedJson toJson(const Manifest& manifest) {
    json::OrderedJson stems = json::OrderedJson::object();
    for (const auto& [name, path] : manifest.stems) stems[name] = path;
    return json::OrderedJson{
        {"format", manifest.format},
        {"songID", manifest.songID.toString()},
        {"stems", stems},
        {"sampleRate", manifest.sampleRate},
        {"createdBy", manifest.createdBy},
        {"createdAt", manifest.createdAt.sinceReferenceDate},
    };
}

Manifest manifestFromJson(const json::Json& object) {
    json::requireObject(object, "manifest");
    Manifest m;
    // Any integer passes here; it isn't compared with formatVersion.
    m.format = json::toInteger(json::required(object, "format"), "format");
    m.songID = json::toUuid(json::required(object, "songID"), "songID");
    const json::Json& stems = json::required(object, "stems");
    json::requireObject(stems, "stems");
    for (const auto& [name, path] : stems.items()) m.stems[name] = json::toText(path, "stems");
    m.sampleRate = json::toInteger(json::required(object, "sampleRate"), "sampleRate");
    m.createdBy = json::toText(json::required(object, "createdBy"), "createdBy");
    m.createdAt = json::toDate(json::required(object, "createdAt"), "createdAt");
    return m;
}

Result<Manifest> decodeManifest(std::string_view text) {
    try {
        // The json helpers and nlohmann's library throw exceptions of different types; both are
        // caught, so a caller gets one kind of error.
        return manifestFromJson(json::parse(text));
    } catch (const json::JsonDecodeError& e) {
        return makeError("json", std::string("The song file's manifest could not be read: ") + e.what());
    } catch (const nlohmann::json::exception& e) {
        return makeError("json", std::string("The song file's manifest could not be read: ") + e.what());
    }
}

}  // namespace harmolade::SongBundle
