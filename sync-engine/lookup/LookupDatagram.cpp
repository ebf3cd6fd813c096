/*
 * Builds and parses the lookup's query and answer datagrams, and signs and verifies the answers.
 * Encoding and decoding share one fixed layout: a header, then raw nonce and id bytes, then for an
 * answer the signature and the address text. The signature covers the bytes signedPart assembles,
 * which both encodeAnswer and verifiedAddress call, so the two sides agree only while that
 * function stays the same for both. Decoding checks shape alone; an answer's contents count only
 * after verifiedAddress has accepted them.
 */
#include "sync-engine/lookup/LookupDatagram.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <sodium.h>

namespace harmolade::engine::lookup {

namespace {

constexpr std::uint8_t MAGIC[] = {'h', 'm', 'l', 'k'};
constexpr std::uint8_t VERSION = 1;
constexpr std::uint8_t QUERY = 1;
constexpr std::uint8_t ANSWER = 2;
constexpr std::size_t HEADER = sizeof MAGIC + 2;
constexpr std::size_t QUERY_SIZE = HEADER + sizeof(Nonce) + PeerId::size;
// Bytes of an answer before its address text: 6 + 16 + 32 + 64 = 118, which leaves 1,082 of the
// 1,200 for the text.
constexpr std::size_t ANSWER_HEAD = HEADER + sizeof(Nonce) + PeerId::size + sizeof(Signature);
// Keeps these signatures apart from any other the device key makes (its TLS handshakes).
constexpr char CONTEXT[] = "harmolade sync lookup answer v1";

// The calls below pass bare pointers to these arrays, so a size that differs from libsodium's
// would read or write past their ends.
static_assert(crypto_sign_BYTES == sizeof(Signature) && crypto_sign_SECRETKEYBYTES == 64 &&
              crypto_sign_PUBLICKEYBYTES == PeerId::size && crypto_sign_SEEDBYTES == sizeof(SecretKey));

// The static makes initialization run once, even with several threads arriving together.
// sodium_init returns 1 when the library was already initialized, hence the test for >= 0.
void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    (void)ready;
}

std::vector<std::uint8_t> header(std::uint8_t kind) {
    std::vector<std::uint8_t> bytes(std::begin(MAGIC), std::end(MAGIC));
    bytes.push_back(VERSION);
    bytes.push_back(kind);
    return bytes;
}

template <class Bytes>
void append(std::vector<std::uint8_t>& out, const Bytes& bytes) {
    out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

// The nonce and id have fixed sizes and the text comes last, so the joined bytes can be split in
// only one way and need no length fields.
std::vector<std::uint8_t> signedPart(const Nonce& nonce, const PeerId& id, std::string_view addressText) {
    std::vector<std::uint8_t> message(std::begin(CONTEXT), std::end(CONTEXT));  // with its terminating zero
    append(message, nonce);
    append(message, id.bytes());
    append(message, addressText);
    return message;
}

}  // namespace

Nonce randomNonce() {
    ensureSodium();
    Nonce nonce;
    randombytes_buf(nonce.data(), nonce.size());
    return nonce;
}

SigningKey::SigningKey(const SecretKey& secret) {
    ensureSodium();
    PeerId::Bytes publicKey{};
    // The device's secret serves as the seed, so the same secret gives the same key pair, and with
    // it the same id, at each start.
    crypto_sign_seed_keypair(publicKey.data(), secret_.data(), secret.data());
    id_ = PeerId(publicKey);
}

// sodium_memzero is used because a compiler may drop an ordinary clearing of memory that is about
// to go away.
SigningKey::~SigningKey() { sodium_memzero(secret_.data(), secret_.size()); }

Signature SigningKey::sign(std::span<const std::uint8_t> message) const {
    Signature signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_.data());
    return signature;
}

std::vector<std::uint8_t> encodeQuery(const Query& query) {
    std::vector<std::uint8_t> bytes = header(QUERY);
    append(bytes, query.nonce);
    append(bytes, query.id.bytes());
    return bytes;
}

std::vector<std::uint8_t> encodeAnswer(const Nonce& nonce, const DeviceAddress& address, const SigningKey& key) {
    DeviceAddress fitting = address;
    std::string text = encodeDeviceAddress(fitting);
    // Each round drops the last address and encodes again, since the text's length is known only
    // after encoding. With 1,100 bytes of text the datagram would be 1,218 bytes, so one address
    // goes and the size is tested again. The loop also ends once the list is empty.
    while (ANSWER_HEAD + text.size() > MAX_DATAGRAM && !fitting.addrs.empty()) {
        fitting.addrs.erase(std::prev(fitting.addrs.end()));
        text = encodeDeviceAddress(fitting);
    }
    // Signed only after the trimming, because the signature must cover exactly the text that is
    // sent.
    const Signature signature = key.sign(signedPart(nonce, address.id, text));
    std::vector<std::uint8_t> bytes = header(ANSWER);
    append(bytes, nonce);
    append(bytes, address.id.bytes());
    append(bytes, signature);
    append(bytes, text);
    return bytes;
}

std::optional<std::variant<Query, Answer>> decodeDatagram(std::span<const std::uint8_t> datagram) {
    // This lower bound is what makes reading bytes 4 and 5 below valid.
    if (datagram.size() < HEADER || datagram.size() > MAX_DATAGRAM) return std::nullopt;
    if (!std::equal(std::begin(MAGIC), std::end(MAGIC), datagram.begin()) || datagram[4] != VERSION)
        return std::nullopt;
    const std::uint8_t kind = datagram[5];
    auto rest = datagram.subspan(HEADER);
    // Copies the next field and moves past it. It checks no length itself, so the size tests below
    // must come before any call.
    const auto take = [&rest](auto& out) {
        std::memcpy(out.data(), rest.data(), out.size());
        rest = rest.subspan(out.size());
    };
    if (kind == QUERY && datagram.size() == QUERY_SIZE) {
        Query query;
        PeerId::Bytes id{};
        take(query.nonce);
        take(id);
        query.id = PeerId(id);
        return query;
    }
    // The text must hold at least one byte, so a datagram of exactly 118 bytes is refused.
    if (kind == ANSWER && datagram.size() > ANSWER_HEAD) {
        Answer answer;
        PeerId::Bytes id{};
        take(answer.nonce);
        take(id);
        answer.id = PeerId(id);
        take(answer.signature);
        answer.addressText.assign(rest.begin(), rest.end());
        return answer;
    }
    return std::nullopt;
}

std::optional<DeviceAddress> verifiedAddress(const Answer& answer) {
    ensureSodium();
    const std::vector<std::uint8_t> message = signedPart(answer.nonce, answer.id, answer.addressText);
    if (crypto_sign_verify_detached(answer.signature.data(), message.data(), message.size(),
                                    answer.id.bytes().data()) != 0)
        return std::nullopt;
    auto address = decodeDeviceAddress(answer.addressText);
    // The signature proves who wrote the text, not whom the text is about. Without comparing ids,
    // a device could sign an address that names another device.
    if (!address || address->id != answer.id) return std::nullopt;
    return std::move(*address);
}

}  // namespace harmolade::engine::lookup
