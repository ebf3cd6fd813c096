#pragma once
// One device of the account as the maker's server lists it, and the server's list.

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/JsonCoding.h"
#include "core/Result.h"

namespace harmolade {

struct SyncDevice {
    std::string nodeId;  // "node_id"
    std::string platform;
    std::string name;

    // How the device is shown and counted: "Mac", "iPhone", "PC", "Android" for the four known
    // platforms (exact case), else its own name.
    QString label() const;

    bool operator==(const SyncDevice&) const = default;
};

json::OrderedJson toJson(const SyncDevice& device);
// All three keys required, each text. Throws json::JsonDecodeError.
SyncDevice syncDeviceFromJson(const json::Json& object);

// The server's answer {"devices": [...]}, read strictly; a JSON null is no list. Fails on anything else.
Result<std::optional<std::vector<SyncDevice>>> decodeListedDevices(std::string_view text);
// The cached array of devices; fails on anything that is not exactly that.
Result<std::vector<SyncDevice>> decodeDeviceArray(std::string_view text);
Result<std::string> encodeDeviceArray(const std::vector<SyncDevice>& devices);

}  // namespace harmolade
