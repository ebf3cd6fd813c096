#pragma once
// The two messages of the device-to-device protocol. Every request travels on a stream of its own:
// one request frame, one answer frame, and after a "song" answer the file's raw bytes.
//
// Both are JSON objects whose "type" key tells the kind. Written compactly with "type" first and the
// fields in the order declared here, an absent optional as null. Read leniently: keys in any order,
// unknown keys ignored, but every required field present, no field twice, every value of its type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sync-engine/Expected.h"
#include "sync-engine/SongEntry.h"

namespace harmolade::engine {

struct Request {
    // "catalog": send me your song list.
    struct Catalog {
        bool operator==(const Catalog&) const = default;
    };
    // "song": send me this song's file.
    struct Song {
        std::string id;            // as the song list's "song_id" gives it
        std::uint64_t offset = 0;  // leading bytes the asking device holds already and wants skipped
        std::optional<std::string> hash;  // the whole-file hash those bytes belong to; none when it holds none
        bool operator==(const Song&) const = default;
    };

    std::variant<Catalog, Song> kind;
    bool operator==(const Request&) const = default;
};

struct Response {
    // "catalog": every song the answering device offers; may be empty.
    struct Catalog {
        std::vector<SongEntry> entries;
        bool operator==(const Catalog&) const = default;
    };
    // "song": the file follows, from `offset` to its end.
    struct Song {
        std::uint64_t size = 0;  // of the whole file
        std::string hash;        // BLAKE3 of the whole file, 64 lower-case hexadecimal digits
        std::uint64_t offset = 0;
        bool operator==(const Song&) const = default;
    };
    // "missing": the answering device has no file for that song id.
    struct Missing {
        bool operator==(const Missing&) const = default;
    };

    std::variant<Catalog, Song, Missing> kind;
    bool operator==(const Response&) const = default;
};

// The compact JSON body of a frame. Never fails: invalid UTF-8 in a text is written as U+FFFD.
std::string encodeMessage(const Request& request);
std::string encodeMessage(const Response& response);

// Reads one message from a frame's body: exactly one JSON value, then only white space. A fault's
// text names what went wrong and where (" at line L column C").
template <class Message>
Expected<Message> decodeMessage(std::string_view body);

template <>
Expected<Request> decodeMessage<Request>(std::string_view body);
template <>
Expected<Response> decodeMessage<Response>(std::string_view body);

}  // namespace harmolade::engine
