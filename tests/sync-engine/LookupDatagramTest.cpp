// The lookup's datagrams: what is read as a query or an answer, and which answers count.

#include <gtest/gtest.h>

#include "sync-engine/lookup/LookupDatagram.h"
#include "tests/sync-engine/support/QuicPeers.h"

using namespace harmolade::engine;
using namespace harmolade::engine::lookup;
using harmolade::engine::test::secretKey;

namespace {

// The texts must be valid socket addresses, since the result of parse is dereferenced unchecked.
DeviceAddress addressOf(const PeerId& id, std::initializer_list<const char*> sockets) {
    DeviceAddress address;
    address.id = id;
    for (const char* socket : sockets) address.addrs.insert(*IpSocketAddress::parse(socket));
    return address;
}

// Works on its own copy, so one datagram can serve several cases; at() throws if the position lies
// outside it.
std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

class LookupDatagram : public ::testing::Test {
protected:
    SigningKey device{secretKey(60)};
    SigningKey stranger{secretKey(61)};
    Nonce nonce = randomNonce();
    // Uses device, so it must stay declared after it.
    DeviceAddress address = addressOf(device.id(), {"192.0.2.5:4433", "[2001:db8::5]:4433"});
};

TEST_F(LookupDatagram, AQueryAndAnAnswerReadBack) {
    const auto query = encodeQuery(Query{device.id(), nonce});
    // Four bytes of magic, one of version and one of kind leave 48 for the id and the nonce.
    EXPECT_EQ(query.size(), 54u);
    const auto readQuery = decodeDatagram(query);
    ASSERT_TRUE(readQuery && std::holds_alternative<Query>(*readQuery));
    EXPECT_EQ(std::get<Query>(*readQuery).id, device.id());
    EXPECT_EQ(std::get<Query>(*readQuery).nonce, nonce);

    const auto answer = decodeDatagram(encodeAnswer(nonce, address, device));
    ASSERT_TRUE(answer && std::holds_alternative<Answer>(*answer));
    EXPECT_EQ(std::get<Answer>(*answer).nonce, nonce);
    EXPECT_EQ(verifiedAddress(std::get<Answer>(*answer)), address);
}

TEST_F(LookupDatagram, WhatIsNeitherIsDropped) {
    const auto query = encodeQuery(Query{device.id(), nonce});
    const auto answer = encodeAnswer(nonce, address, device);
    // A query has one exact length: a byte less and a byte more are both refused.
    auto longQuery = query;
    longQuery.push_back(0);
    auto oversized = answer;
    // One byte over the limit. The start is still that of a valid answer, so nothing but the size
    // speaks against it.
    oversized.resize(MAX_DATAGRAM + 1, ' ');
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {'h', 'm', 'l', 'k', 1},
        std::vector<std::uint8_t>(query.begin(), query.end() - 1),
        longQuery,
        withByte(query, 0, 'H'),   // magic
        withByte(query, 4, 2),     // version
        withByte(query, 5, 3),     // kind
        withByte(query, 5, 2),     // a query's bytes as an answer: too short
        std::vector<std::uint8_t>(answer.begin(), answer.begin() + 118),  // an answer without its address
        oversized,
    };
    // Each case differs from a valid datagram in one respect, and the index tells which one was
    // let through.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(decodeDatagram(cases[i])) << "case " << i;
}

TEST_F(LookupDatagram, AnAnswerCountsOnlyWhenTheDeviceItNamesSignedThatVeryAnswer) {
    const auto valid = std::get<Answer>(*decodeDatagram(encodeAnswer(nonce, address, device)));
    // The untouched answer must pass first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(verifiedAddress(valid));

    auto otherNonce = valid;
    // One flipped bit is enough: the answer no longer matches what was signed.
    otherNonce.nonce[0] ^= 1;
    auto otherId = valid;
    otherId.id = stranger.id();
    auto changedText = valid;
    // The replacement is as long as the original, nine characters, so just the content of the text
    // changes and not its size.
    changedText.addressText.replace(changedText.addressText.find("192.0.2.5"), 9, "192.0.2.6");
    auto badSignature = valid;
    badSignature.signature[10] ^= 0x40;
    const auto byStranger = std::get<Answer>(*decodeDatagram(encodeAnswer(nonce, address, stranger)));
    // Signed by the stranger for itself, but with the device's address text inside.
    const auto othersText = std::get<Answer>(
        *decodeDatagram(encodeAnswer(nonce, addressOf(stranger.id(), {"192.0.2.9:1"}), stranger)));
    // The id and signature are the stranger's, the text the device's. The signature was made over
    // another text and the text names another id.
    auto mixed = othersText;
    mixed.addressText = valid.addressText;
    // The reverse of the case above: the device's id and signature with a text that names the
    // stranger.
    auto textNamingAnother = std::get<Answer>(*decodeDatagram(encodeAnswer(nonce, address, device)));
    textNamingAnother.addressText = othersText.addressText;

    const std::vector<std::pair<const char*, Answer>> cases = {
        {"another nonce", otherNonce},   {"another id", otherId},      {"a changed address", changedText},
        {"a bad signature", badSignature}, {"signed by another key", byStranger}, {"another's text", mixed},
        {"a text naming another device", textNamingAnother},
    };
    for (const auto& [name, answer] : cases) EXPECT_FALSE(verifiedAddress(answer)) << name;
    // The stranger's answer for itself is valid, so mixed was refused for the swapped text alone.
    EXPECT_TRUE(verifiedAddress(othersText));
}

TEST_F(LookupDatagram, AnAnswerWithManyAddressesLeavesOutTheLastOnesToFit) {
    DeviceAddress many = addressOf(device.id(), {"192.0.2.1:4433"});
    // Each of these sockets is 21 characters long as text, so a hundred of them, with the one
    // above, cannot all fit.
    for (int i = 0; i < 100; ++i) {
        const std::string socket = "[2001:db8::" + std::to_string(1000 + i) + "]:4433";
        many.addrs.insert(*IpSocketAddress::parse(socket));
    }
    const auto bytes = encodeAnswer(nonce, many, device);
    EXPECT_LE(bytes.size(), MAX_DATAGRAM);
    // The lower bound shows that addresses are left out one at a time, until less than 60 bytes
    // stay unused, and not dropped wholesale.
    EXPECT_GT(bytes.size(), MAX_DATAGRAM - 60);
    // The shortened answer still verifies, so the signature covers the text as sent and not the
    // full list.
    const auto read = verifiedAddress(std::get<Answer>(*decodeDatagram(bytes)));
    ASSERT_TRUE(read);
    EXPECT_LT(read->addrs.size(), many.addrs.size());
    // The set's first address survives, since leaving out starts at its end.
    EXPECT_EQ(*read->addrs.begin(), *many.addrs.begin());
}

}  // namespace
