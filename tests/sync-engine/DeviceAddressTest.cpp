/*
 * Checks the JSON text of a device address in both directions: values are encoded to one fixed
 * order and spelling, and text in looser forms is decoded back to the same value. Most tests wrap
 * a list of addresses around one valid key through addressText, then compare the encoded text or
 * the decoded value. The last two tests feed in broken text and look at the error, including the
 * position it names. Socket addresses are also parsed directly, since their rules apply with or
 * without the JSON around them.
 */
#include <string>

#include <gtest/gtest.h>

#include "sync-engine/DeviceAddress.h"
#include "tests/sync-engine/support/Keys.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;

namespace {

// Pastes both parts in unescaped, so a test can also pass in malformed content. An empty addrs
// gives an empty array, and the field order is the one the encoder writes.
std::string addressText(std::string_view addrs, std::string_view id = validKeyHex) {
    return R"({"id":")" + std::string(id) + R"(","addrs":[)" + std::string(addrs) + "]}";
}

// For well-formed text only, as value() needs a parsed address; the refusals below call parse
// themselves.
IpSocketAddress ip(std::string_view text) { return IpSocketAddress::parse(text).value(); }

}  // namespace

TEST(DeviceAddress, IsWrittenInAscendingOrderAndReadAsASet) {
    DeviceAddress address;
    address.id = *PeerId::fromText(validKeyHex);
    address.addrs = {ip("192.168.1.20:4433"), RelayUrl::parse("https://relay.example.org/").value(), ip("10.0.0.7:50000")};
    const std::string written = encodeDeviceAddress(address);
    EXPECT_EQ(written, addressText(R"({"Relay":"https://relay.example.org/"},{"Ip":"10.0.0.7:50000"},)"
                                   R"({"Ip":"192.168.1.20:4433"})"));

    const std::string reversed = addressText(R"({"Ip":"192.168.1.20:4433"},{"Ip":"10.0.0.7:50000"},)"
                                             R"({"Relay":"https://relay.example.org/"},{"Ip":"10.0.0.7:50000"})");
    EXPECT_EQ(decodeDeviceAddress(reversed).value(), address);
    EXPECT_EQ(decodeDeviceAddress(written).value(), address);
}

TEST(DeviceAddress, SocketAddressesSortByFamilyAddressPortAndScope) {
    DeviceAddress address;
    address.id = *PeerId::fromText(validKeyHex);
    address.addrs = {ip("[fe80::1%3]:7"), ip("[fe80::1]:7"), ip("[::1]:9"), ip("10.0.0.7:80"), ip("9.0.0.1:443"),
                     ip("10.0.0.7:8"), CustomAddress{2, {}}, CustomAddress{1, {9}}};
    EXPECT_EQ(encodeDeviceAddress(address),
              addressText(R"({"Ip":"9.0.0.1:443"},{"Ip":"10.0.0.7:8"},{"Ip":"10.0.0.7:80"},{"Ip":"[::1]:9"},)"
                          R"({"Ip":"[fe80::1]:7"},{"Ip":"[fe80::1%3]:7"},)"
                          R"({"Custom":{"id":1,"data":[9]}},{"Custom":{"id":2,"data":[]}})"));
    EXPECT_EQ(decodeDeviceAddress(encodeDeviceAddress(address)).value(), address);
}

TEST(DeviceAddress, ReadsEveryKindOfAddress) {
    // Reading is lenient about outer whitespace, the order of fields, the unknown "note", a base32
    // id, and custom data given as a string instead of an array.
    const auto read = decodeDeviceAddress(
        " \n" +
        addressText(R"({"Ip":"[fe80::1%3]:7"},{"Ip":"[2001:db8:0:0:0:0:0:1]:65535"},{"Ip":"[::ffff:1.2.3.4]:1"},)"
                    R"({"Custom":{"data":[0,255,104,105],"id":18446744073709551615,"note":1}},)"
                    R"({"Custom":{"id":18446744073709551615,"data":"\u0000\u00ffhi"}},)"
                    R"({"Relay":"HTTPS://Relay.Example.ORG:443/a/./b/../c"})",
                    base32(bytesOfHex(validKeyHex))) +
        " \t\r\n");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->id.text(), validKeyHex);
    EXPECT_EQ(encodeDeviceAddress(*read),
              addressText(R"({"Relay":"https://relay.example.org:443/a/c"},{"Ip":"[::ffff:1.2.3.4]:1"},)"
                          R"({"Ip":"[2001:db8::1]:65535"},{"Ip":"[fe80::1%3]:7"},)"
                          R"({"Custom":{"id":18446744073709551615,"data":[0,195,191,104,105]}},)"
                          R"({"Custom":{"id":18446744073709551615,"data":[0,255,104,105]}})"));
    // The fields may come in either order, and an unknown field is skipped together with the
    // values nested in it.
    EXPECT_EQ(decodeDeviceAddress(R"({"addrs":[],"id":")" + std::string(validKeyHex) + R"(","x":[{}]})")->addrs.size(), 0u);
}

TEST(DeviceAddress, RefusesWhatIsNotAnAddress) {
    const struct {
        std::string text;
        std::string fault;
    } cases[] = {
        {addressText("", upper(validKeyHex)), "invalid value for \"id\": a device id that isn't lower-case hexadecimal"},
        {addressText("", notAPointHex), "invalid value for \"id\": a device id that isn't an Ed25519 public key"},
        {addressText("", "abc"), "invalid value for \"id\": a device id that is neither hexadecimal nor base32"},
        {R"({"id":")" + std::string(validKeyHex) + "\"}", R"(missing field "addrs")"},
        {R"({"addrs":[]})", R"(missing field "id")"},
        {R"({"addrs":[],"addrs":[]})", R"(duplicate field "addrs")"},
        {addressText(R"({"Tcp":"1.2.3.4:5"})"), R"(unknown variant "Tcp", expected one of "Relay", "Ip", "Custom")"},
        {addressText(R"({"Ip":"1.2.3.4:5","Relay":"https://r.example/"})"), "an address with more than one key"},
        {addressText("{}"), "an address without a kind"},
        {addressText(R"("1.2.3.4:5")"), "invalid type: string \"1.2.3.4:5\", expected an address"},
        {addressText(R"({"Relay":"relay.example.org"})"),
         R"(invalid value for "Relay": string "relay.example.org", expected an absolute URL (a relative URL without a scheme))"},
        {addressText(R"({"Relay":"https://exa mple.org/"})"),
         R"(invalid value for "Relay": string "https://exa mple.org/", expected an absolute URL (invalid character at byte 11))"},
        {addressText(R"({"Custom":{"id":1,"data":[256]}})"),
         "invalid value: integer 256, expected an integer from 0 to 255"},
        {addressText(R"({"Custom":{"id":1,"data":[-1]}})"), "invalid value: integer -1, expected an integer from 0 to 255"},
        {addressText(R"({"Custom":{"data":[]}})"), R"(missing field "id")"},
        {addressText(R"({"Custom":{"id":1,"data":{}}})"), R"(invalid type for "data": an object)"},
        {addressText(R"({"Ip":5})"), R"(invalid type for "Ip": integer 5)"},
        {R"([")" + std::string(validKeyHex) + R"(",[]])", "invalid type: an array, expected a device address"},
        {"", "unexpected end of input"},
        {addressText("") + "x", "trailing characters"},
    };
    for (const auto& c : cases) {
        const auto read = decodeDeviceAddress(c.text);
        ASSERT_FALSE(read.ok()) << c.text;
        EXPECT_TRUE(read.error().starts_with(c.fault) || read.error().find(c.fault) != std::string::npos)
            << c.text << "\n" << read.error();
        EXPECT_NE(read.error().find(" at line 1 column "), std::string::npos) << read.error();
    }
}

TEST(DeviceAddress, RefusesSocketAddressesThatAreNotOne) {
    // Several texts sit just past a limit: port 65536 is one over the 16-bit range, and scope
    // 4294967296 is 2^32. Others break the form: a leading zero, a signed port, a scope given by
    // name, missing or misplaced brackets.
    for (const std::string text : {"1.2.3.4", "1.2.3.4:", "1.2.3.4:65536", "1.2.3.4:-1", "1.2.3.4:+5", "01.2.3.4:5",
                                   "1.2.3:5", "[::1]", "::1:5", "[::1]5", "[fe80::1%eth0]:7", "[fe80::1%]:7",
                                   "[1.2.3.4]:5", "[::1%4294967296]:7", "localhost:5", ""}) {
        EXPECT_FALSE(IpSocketAddress::parse(text).has_value()) << text;
        // The same text again inside the JSON, where the error has to name the "Ip" field.
        const auto read = decodeDeviceAddress(addressText(R"({"Ip":")" + text + "\"}"));
        ASSERT_FALSE(read.ok()) << text;
        EXPECT_TRUE(read.error().starts_with("invalid value for \"Ip\"")) << read.error();
    }
    // The accepted side of those limits: port 0, and the largest scope, 2^32 - 1.
    EXPECT_EQ(ip("[::ffff:0.0.0.0]:0").text(), "[::ffff:0.0.0.0]:0");
    EXPECT_EQ(ip("[fe80::1%4294967295]:7").scopeId, 4294967295u);
}
