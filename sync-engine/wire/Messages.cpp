/*
 * Converts requests and responses to compact JSON and back. Encoding visits the active alternative
 * and assigns its keys to an ordered object, so the order of the assignments is the order on the
 * wire. Decoding reads the body up to twice: the first pass turns "type" into an index into a
 * table of names, the second fills a local result through targets bound to its members. Kinds
 * without fields need no second pass, and a fault in either pass becomes the returned error.
 */
#include "sync-engine/wire/Messages.h"

#include <array>
#include <span>

#include "sync-engine/SongEntryJson.h"
#include "sync-engine/json/JsonTargets.h"
#include "sync-engine/json/JsonWriter.h"

namespace harmolade::engine {

namespace {

using json::OrderedJson;

// The first reading of a message: finds its kind. "type" may stand anywhere in the object, so the
// fields are read in a second reading, once the kind is known; everything else is skipped here.
class KindScan : public json::ValueTarget, public json::ObjectTarget {
public:
    // The table of names is viewed, not copied, so it has to outlive the scan; the two tables
    // below are constants.
    KindScan(std::string what, std::span<const std::string_view> kinds) : what_(std::move(what)), tag_(kinds) {}

    std::size_t kind() const { return tag_.found; }

    ObjectTarget& object() override { return *this; }
    // Null tells the reader to skip the value, which is how unknown keys pass. A second "type" is
    // refused even if it repeats the same text.
    ValueTarget* member(std::string_view key) override {
        if (key != "type") return nullptr;
        if (seen_) throw json::Fault{"duplicate field \"type\""};
        seen_ = true;
        return &tag_;
    }
    // Keys come in any order, so the closing brace is the first point at which an absent "type" is
    // certain.
    void end() override {
        if (!seen_) throw json::Fault{"missing field \"type\""};
    }

protected:
    std::string expected() const override { return what_; }

private:
    class Tag : public json::ValueTarget {
    public:
        explicit Tag(std::span<const std::string_view> kinds) : kinds_(kinds) {}
        // 0 is also the index of the first kind, so the value means something only after a scan
        // that ended without a fault.
        std::size_t found = 0;

        void string(std::string& value) override {
            for (std::size_t i = 0; i < kinds_.size(); ++i) {
                if (kinds_[i] == value) {
                    found = i;
                    return;
                }
            }
            throw json::Fault{"unknown variant " + json::quoted(value) + ", expected " + expected()};
        }

    protected:
        std::string expected() const override {
            std::string names;
            // The comma goes in front of each name but the first, so the list neither starts nor
            // ends with one.
            for (const auto kind : kinds_) names += (names.empty() ? "" : ", ") + json::quoted(kind);
            return "one of " + names;
        }
        std::string_view key() const override { return "type"; }

    private:
        std::span<const std::string_view> kinds_;
    };

    std::string what_;
    Tag tag_;
    bool seen_ = false;
};

Expected<std::size_t> scanKind(std::string_view body, std::string what, std::span<const std::string_view> kinds) {
    KindScan scan(std::move(what), kinds);
    auto scanned = json::read(body, scan);
    if (!scanned) return unexpected(std::move(scanned).error());
    return scan.kind();
}

// The order counts: the decoders compare the index with 0 for "catalog" and 1 for "song", and take
// what is left in the response table, 2, as "missing". Reordering a table without changing them
// would decode the wrong kind.
constexpr std::array<std::string_view, 2> requestKinds = {"catalog", "song"};
constexpr std::array<std::string_view, 3> responseKinds = {"catalog", "song", "missing"};

}  // namespace

std::string encodeMessage(const Request& request) {
    OrderedJson object = OrderedJson::object();
    std::visit(
        [&object](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, Request::Catalog>) {
                object["type"] = "catalog";
            } else {
                object["type"] = "song";
                object["id"] = kind.id;
                object["offset"] = kind.offset;
                object["hash"] = json::orNull(kind.hash);
            }
        },
        request.kind);
    return json::compactText(object);
}

std::string encodeMessage(const Response& response) {
    OrderedJson object = OrderedJson::object();
    std::visit(
        [&object](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, Response::Catalog>) {
                object["type"] = "catalog";
                // An empty list is still written, as [], because the decoder requires the
                // "entries" key.
                OrderedJson entries = OrderedJson::array();
                for (const SongEntry& entry : kind.entries) entries.push_back(toJson(entry));
                object["entries"] = std::move(entries);
            } else if constexpr (std::is_same_v<Kind, Response::Song>) {
                object["type"] = "song";
                object["size"] = kind.size;
                object["hash"] = kind.hash;
                object["offset"] = kind.offset;
            } else {
                object["type"] = "missing";
            }
        },
        response.kind);
    return json::compactText(object);
}

template <>
Expected<Request> decodeMessage<Request>(std::string_view body) {
    const auto kind = scanKind(body, "internally tagged enum Request", requestKinds);
    if (!kind) return unexpected(kind.error());
    // The first reading has already gone through the whole body, and this kind has no fields to
    // fetch.
    if (*kind == 0) return Request{Request::Catalog{}};

    // The second reading: the kind's fields, "type" among the keys it skips.
    Request::Song song;
    json::RecordTarget fields({}, "internally tagged enum Request");
    json::StringTarget id("id", song.id);
    json::U64Target offset("offset", song.offset);
    json::OptionalStringTarget hash("hash", song.hash);
    fields.field("id", id, true);
    fields.field("offset", offset, true);
    // A body without "hash" is accepted and leaves the optional empty, while one without "id" or
    // "offset" fails.
    fields.field("hash", hash, false);
    if (auto read = json::read(body, fields); !read) return unexpected(std::move(read).error());
    // The targets have been writing into song, so it may be moved out only now that the reading is
    // over.
    return Request{std::move(song)};
}

template <>
Expected<Response> decodeMessage<Response>(std::string_view body) {
    const auto kind = scanKind(body, "internally tagged enum Response", responseKinds);
    if (!kind) return unexpected(kind.error());
    json::RecordTarget fields({}, "internally tagged enum Response");
    if (*kind == 0) {
        Response::Catalog catalog;
        // The targets are nested: the record passes "entries" to the list, and the list passes its
        // elements to this one, which is bound to the vector the answer will carry.
        SongEntryTarget entry(catalog.entries);
        json::ListTarget entries("entries", "a list of song entries", entry);
        fields.field("entries", entries, true);
        if (auto read = json::read(body, fields); !read) return unexpected(std::move(read).error());
        return Response{std::move(catalog)};
    }
    if (*kind == 1) {
        Response::Song song;
        json::U64Target size("size", song.size);
        json::StringTarget hash("hash", song.hash);
        json::U64Target offset("offset", song.offset);
        fields.field("size", size, true);
        fields.field("hash", hash, true);
        fields.field("offset", offset, true);
        if (auto read = json::read(body, fields); !read) return unexpected(std::move(read).error());
        return Response{std::move(song)};
    }
    return Response{Response::Missing{}};
}

}  // namespace harmolade::engine
