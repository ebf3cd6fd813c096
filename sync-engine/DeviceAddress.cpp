/*
 * Converts a device address to JSON text and back. Writing builds an ordered JSON tree from the
 * struct and prints it compactly. Reading hands json::read a tree of targets, which store each
 * value as it arrives instead of building a document first. The targets for the address kinds all
 * fill one optional held by TransportAddressTarget, which clears it when an element opens and
 * moves it into the set when the element closes. A value that doesn't fit raises a fault inside a
 * target, and decodeDeviceAddress returns the error that json::read reports.
 */
#include "sync-engine/DeviceAddress.h"

#include <optional>

#include "sync-engine/json/JsonTargets.h"
#include "sync-engine/json/JsonWriter.h"

namespace harmolade::engine {

namespace {

using json::OrderedJson;

// The quotes are part of the text, so it can go into fault messages as it stands.
constexpr const char* kinds = R"("Relay", "Ip", "Custom")";

class PeerIdTarget : public json::KeyedTarget {
public:
    explicit PeerIdTarget(PeerId& out) : KeyedTarget("id"), out_(out) {}
    void string(std::string& value) override {
        auto id = PeerId::fromText(value);
        // Keeps the id reader's own reason: 64 characters with an upper-case digit among them give
        // "invalid value for "id": a device id that isn't lower-case hexadecimal".
        if (!id) throw json::Fault{"invalid value for \"id\": " + id.error()};
        out_ = *id;
    }

protected:
    std::string expected() const override { return "a device id"; }

private:
    PeerId& out_;
};

class RelayTarget : public json::KeyedTarget {
public:
    explicit RelayTarget(std::optional<TransportAddress>& out) : KeyedTarget("Relay"), out_(out) {}
    void string(std::string& value) override {
        auto url = RelayUrl::parse(value);
        // invalidValue must not return, because the next line dereferences url.
        if (!url) invalidValue(json::describeString(value), "an absolute URL (" + url.error() + ")");
        out_ = std::move(*url);
    }

protected:
    std::string expected() const override { return "a URL"; }

private:
    std::optional<TransportAddress>& out_;
};

class IpTarget : public json::KeyedTarget {
public:
    explicit IpTarget(std::optional<TransportAddress>& out) : KeyedTarget("Ip"), out_(out) {}
    void string(std::string& value) override {
        auto address = IpSocketAddress::parse(value);
        if (!address) invalidValue(json::describeString(value), expected());
        out_ = *address;
    }

protected:
    std::string expected() const override {
        return "a socket address (\"a.b.c.d:port\", or an IPv6 address in brackets and \":port\")";
    }

private:
    std::optional<TransportAddress>& out_;
};

// "data": an array of integers from 0 to 255, or a string whose UTF-8 bytes are the data.
class BytesTarget : public json::KeyedTarget, public json::ArrayTarget {
public:
    // byte_ appends to the same vector that string() assigns, so both forms of "data" end up in
    // one place.
    explicit BytesTarget(std::vector<std::uint8_t>& out) : KeyedTarget("data"), out_(out), byte_(out) {}
    void string(std::string& value) override { out_.assign(value.begin(), value.end()); }
    ArrayTarget& array() override {
        // Byte only appends, so the array has to start from an empty vector.
        out_.clear();
        return *this;
    }
    // One Byte serves all elements; it keeps nothing between them but the reference to the vector.
    ValueTarget& element() override { return byte_; }

protected:
    std::string expected() const override { return "an array of bytes or a string"; }

private:
    class Byte : public json::ValueTarget {
    public:
        explicit Byte(std::vector<std::uint8_t>& out) : out_(out) {}
        void unsignedInteger(std::uint64_t value) override {
            // Checked before the cast, which would turn 256 into 0.
            if (value > 255) invalidValue(json::describeUnsigned(value), expected());
            out_.push_back(static_cast<std::uint8_t>(value));
        }
        void negativeInteger(std::int64_t value) override { invalidValue(json::describeInteger(value), expected()); }

    protected:
        std::string expected() const override { return "an integer from 0 to 255"; }

    private:
        std::vector<std::uint8_t>& out_;
    };

    std::vector<std::uint8_t>& out_;
    Byte byte_;
};

class CustomTarget : public json::RecordTarget {
public:
    // id_ and data_ write into current_, and out_ receives the finished address only in finish().
    explicit CustomTarget(std::optional<TransportAddress>& out)
        : RecordTarget("Custom", "a custom address"), out_(out), id_("id", current_.id), data_(current_.data) {
        field("id", id_, true);
        field("data", data_, true);
    }

protected:
    // Assigns to the existing object, so the references held by id_ and data_ stay valid while the
    // values of an earlier custom address are dropped.
    void begin() override { current_ = CustomAddress{}; }
    void finish() override { out_ = std::move(current_); }

private:
    std::optional<TransportAddress>& out_;
    // Declared before id_ and data_, so that it is constructed when they bind to its members.
    CustomAddress current_;
    json::U64Target id_;
    BytesTarget data_;
};

// One element of "addrs": an object with exactly one key, which names the kind. Appends to the set.
class TransportAddressTarget : public json::ValueTarget, public json::ObjectTarget {
public:
    explicit TransportAddressTarget(std::set<TransportAddress>& out)
        : out_(out), relay_(current_), ip_(current_), custom_(current_) {}

    // The same target reads each element of the list, so the key count and the value of the
    // previous element must go first.
    ObjectTarget& object() override {
        keys_ = 0;
        current_.reset();
        return *this;
    }
    ValueTarget* member(std::string_view key) override {
        // Counts before looking at the name, so a second key is refused even if it repeats the
        // first or is unknown.
        if (keys_++ > 0)
            throw json::Fault{std::string("an address with more than one key, expected one of ") + kinds};
        if (key == "Relay") return &relay_;
        if (key == "Ip") return &ip_;
        if (key == "Custom") return &custom_;
        throw json::Fault{"unknown variant " + json::quoted(key) + ", expected one of " + kinds};
    }
    void end() override {
        // For {} no kind target has run and current_ is empty, so the next line would dereference
        // nothing.
        if (keys_ == 0) throw json::Fault{std::string("an address without a kind, expected one of ") + kinds};
        // The set drops an address equal to one it already holds, so repeats in the text are no
        // error.
        out_.insert(std::move(*current_));
    }

protected:
    std::string expected() const override {
        std::string text = "an address: an object with one of ";
        text += kinds;
        return text;
    }

private:
    std::set<TransportAddress>& out_;
    // Shared by relay_, ip_ and custom_; whichever the key selects fills it.
    std::optional<TransportAddress> current_;
    int keys_ = 0;
    RelayTarget relay_;
    IpTarget ip_;
    CustomTarget custom_;
};

class DeviceAddressTarget : public json::RecordTarget {
public:
    // element_ inserts straight into out.addrs, and addrs_ is given element_ to use for its
    // elements, so element_ is declared first.
    explicit DeviceAddressTarget(DeviceAddress& out)
        : RecordTarget({}, "a device address"), id_(out.id), element_(out.addrs), addrs_("addrs", "a list of addresses", element_) {
        field("id", id_, true);
        field("addrs", addrs_, true);
    }

private:
    PeerIdTarget id_;
    TransportAddressTarget element_;
    json::ListTarget addrs_;
};

OrderedJson toJson(const TransportAddress& address) {
    OrderedJson element = OrderedJson::object();
    std::visit(
        [&element](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            // The last branch takes whatever is neither a relay nor an IP address, today only
            // CustomAddress; a new alternative in the variant needs a branch of its own.
            if constexpr (std::is_same_v<Kind, RelayUrl>) {
                element["Relay"] = kind.text();
            } else if constexpr (std::is_same_v<Kind, IpSocketAddress>) {
                element["Ip"] = kind.text();
            } else {
                OrderedJson custom = OrderedJson::object();
                // Id 7 with the bytes 1 and 255 becomes {"Custom":{"id":7,"data":[1,255]}}.
                custom["id"] = kind.id;
                custom["data"] = kind.data;
                element["Custom"] = std::move(custom);
            }
        },
        address);
    return element;
}

}  // namespace

std::string encodeDeviceAddress(const DeviceAddress& address) {
    OrderedJson object = OrderedJson::object();
    object["id"] = address.id.text();
    // Created as an array up front, so a device without addresses is written with "addrs":[]. The
    // loop follows the set's order, which compares the variant's alternative first and then the
    // value.
    OrderedJson addrs = OrderedJson::array();
    for (const TransportAddress& each : address.addrs) addrs.push_back(toJson(each));
    object["addrs"] = std::move(addrs);
    return json::compactText(object);
}

// The targets fill the local address while reading, so a failure midway leaves it half filled; it
// is then discarded and only the error goes out.
Expected<DeviceAddress> decodeDeviceAddress(std::string_view text) {
    DeviceAddress address;
    DeviceAddressTarget target(address);
    if (auto read = json::read(text, target); !read) return unexpected(std::move(read).error());
    return address;
}

}  // namespace harmolade::engine
