/*
 * Checks the two text forms a device id is read from, 64 hexadecimal digits and 52 base32
 * characters, and the exact error a bad text gives. Good texts in either form must lead back
 * through text() to one lower-case hexadecimal form. fromText tells the faults apart, while
 * parse_peer folds them into a single SyncError.
 */
#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "sync-engine/PeerId.h"
#include "tests/sync-engine/support/Keys.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for a negative char.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

TEST(PeerId, ReadsHexAndBase32InEitherCaseAsTheSameKey) {
    const std::string base32Text = base32(bytesOfHex(validKeyHex));
    // A key of 32 bytes is 256 bits, and at 5 bits a character that takes 51.2, so 52 characters
    // without padding.
    ASSERT_EQ(base32Text.size(), 52u);
    std::string mixed = base32Text;
    for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(std::tolower(mixed[i]));

    for (const std::string& text : {std::string(validKeyHex), base32Text, lower(base32Text), mixed}) {
        const auto id = PeerId::fromText(text);
        ASSERT_TRUE(id.ok()) << text << ": " << id.error();
        EXPECT_EQ(id->text(), validKeyHex) << text;
    }
}

TEST(PeerId, EachFaultHasItsOwnText) {
    const std::string hexFault = "a device id that isn't lower-case hexadecimal";
    const std::string base32Fault = "a device id that is neither hexadecimal nor base32";
    const std::string keyFault = "a device id that isn't an Ed25519 public key";
    std::string trailingBits = base32(bytesOfHex(validKeyHex));
    trailingBits.back() = trailingBits.back() == 'A' ? 'B' : 'A';  // the last 4 bits must be zero

    // The length picks the form: 64 characters are read as hexadecimal, so the "g" in the second
    // case gives the hexadecimal fault, while 62 hexadecimal digits give the base32 one.
    const struct {
        std::string text;
        std::string fault;
    } cases[] = {
        {upper(validKeyHex), hexFault},
        {std::string(validKeyHex.substr(0, 63)) + "g", hexFault},
        {std::string(validKeyHex.substr(0, 62)), base32Fault},  // 62 characters: not hex, so base32
        {trailingBits, base32Fault},
        {base32(bytesOfHex(validKeyHex)) + "=", base32Fault},
        {"A", base32Fault},
        {"", "a device id of 0 bytes instead of 32"},
        {base32(std::vector<std::uint8_t>(31, 7)), "a device id of 31 bytes instead of 32"},
        {base32(std::vector<std::uint8_t>(33, 7)), "a device id of 33 bytes instead of 32"},
        {std::string(notAPointHex), keyFault},
        {base32(bytesOfHex(notAPointHex)), keyFault},
        // The neutral point has small order: no device's key.
        {"0100000000000000000000000000000000000000000000000000000000000000", keyFault},
    };
    for (const auto& c : cases) {
        const auto id = PeerId::fromText(c.text);
        ASSERT_FALSE(id.ok()) << c.text;
        EXPECT_EQ(id.error(), c.fault) << c.text;
    }
}

TEST(PeerId, ParsePeerTurnsEveryFaultIntoNotADeviceId) {
    EXPECT_EQ(parse_peer(validKeyHex)->text(), validKeyHex);
    // These three break different rules: letter case, neither form, and not a key.
    for (const std::string& text : {upper(validKeyHex), std::string("x"), std::string(notAPointHex)}) {
        const auto id = parse_peer(text);
        ASSERT_FALSE(id.ok());
        EXPECT_EQ(id.error(), SyncError::failed("not a device id"));
    }
}
