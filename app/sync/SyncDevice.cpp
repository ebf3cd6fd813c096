/*
 * Converts devices to and from JSON in two shapes: the server's object with a list inside, and the
 * bare array kept as a cache. The reader for one device throws on bad input; the two decode
 * functions catch that and return an error instead, so a single bad device fails the whole list.
 */
#include "app/sync/SyncDevice.h"

#include "core/JsonLists.h"

namespace harmolade {

QString SyncDevice::label() const {
    if (platform == "macos") return QStringLiteral("Mac");
    if (platform == "ios") return QStringLiteral("iPhone");
    if (platform == "windows") return QStringLiteral("PC");
    if (platform == "android") return QStringLiteral("Android");
    return QString::fromStdString(name);
}

json::OrderedJson toJson(const SyncDevice& device) {
    json::OrderedJson object = json::OrderedJson::object();
    // These keys must match the ones syncDeviceFromJson requires, or an encoded array could not be
    // read back.
    object["node_id"] = device.nodeId;
    object["platform"] = device.platform;
    object["name"] = device.name;
    return object;
}

SyncDevice syncDeviceFromJson(const json::Json& object) {
    json::requireObject(object, "device");
    return {json::toText(json::required(object, "node_id"), "node_id"),
            json::toText(json::required(object, "platform"), "platform"),
            json::toText(json::required(object, "name"), "name")};
}

namespace {

std::vector<SyncDevice> devicesFrom(const json::Json& array) {
    return json::toList<SyncDevice>(array, "devices", syncDeviceFromJson);
}

}  // namespace

Result<std::optional<std::vector<SyncDevice>>> decodeListedDevices(std::string_view text) {
    try {
        const json::Json value = json::parse(text);
        // A success without a list, which a caller can tell from {"devices": []}, a success with
        // an empty list.
        if (value.is_null()) return std::optional<std::vector<SyncDevice>>();
        json::requireObject(value, "device list");
        return std::optional<std::vector<SyncDevice>>(devicesFrom(json::required(value, "devices")));
    } catch (const json::JsonDecodeError& error) {
        return makeError("SyncDevice", error.what());
    }
}

Result<std::vector<SyncDevice>> decodeDeviceArray(std::string_view text) {
    try {
        return devicesFrom(json::parse(text));
    } catch (const json::JsonDecodeError& error) {
        return makeError("SyncDevice", error.what());
    }
}

Result<std::string> encodeDeviceArray(const std::vector<SyncDevice>& devices) {
    return json::encodeJson(json::toArray(devices));
}

}  // namespace harmolade
