// Handshakes, dialling and refusals of the QUIC layer, on 127.0.0.1 and [::1].

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/sync-engine/QuicFixture.h"
#include "tests/sync-engine/support/FreshProcess.h"

namespace harmolade::engine::test {
namespace {

using namespace std::chrono_literals;

// A UDP socket on the loopback that takes datagrams and never answers.
class SilentPort {
public:
    // Because the port is bound, the system queues what arrives instead of reporting the port
    // unreachable, so a dialler hears nothing at all.
    explicit SilentPort(Family family) {
        fd_ = ::socket(family == Family::V4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Zeroed storage leaves the port at 0, so bind picks a free one and getsockname then
        // writes the chosen port back into the same storage.
        sockaddr_storage any{};
        socklen_t length = 0;
        if (family == Family::V4) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&any);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *v4;
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&any);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            length = sizeof *v6;
        }
        // The order matters: each call runs only if the one before it succeeded, and getsockname
        // needs the bound socket.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&any), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&any), &length) != 0)
            throw std::runtime_error("no silent port");
        const auto bound = quic::SocketAddress::of(reinterpret_cast<sockaddr*>(&any), length);
        address_ = bound->ip();
    }
    ~SilentPort() { ::close(fd_); }

    const IpSocketAddress& address() const { return address_; }

private:
    int fd_ = -1;
    IpSocketAddress address_;
};

class QuicHandshake : public QuicLoopbackTest {};

TEST_P(QuicHandshake, EachSideKnowsTheOtherByItsKey) {
    auto [connection, accepted] = connect();
    EXPECT_EQ(connection->remoteId(), server->id());
    EXPECT_EQ(accepted->remoteId(), client->id());
    EXPECT_FALSE(connection->closeReason());
    EXPECT_FALSE(accepted->closeReason());

    const auto paths = connection->paths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_FALSE(paths[0].relay);
    EXPECT_TRUE(paths[0].selected);
    // Wrapping the path's remote in a DeviceAddress compares id, address and port in one go; it
    // works because the server has a single loopback address per family.
    EXPECT_EQ(DeviceAddress({server->id(), {paths[0].remote}}), serverAddress());
}

// Who is refused never reaches the router: the next connection it hands over is a good one.
TEST_P(QuicHandshake, RefusedHandshakesNeverMakeAConnection) {
    struct Case {
        const char* name;
        std::uint8_t key;
        const char* alpn;
        bool certificate;
        bool dialAnotherId;
        const char* failure;
    };
    // The first case fails in the dialler, which sees a key it didn't ask for. The other two are
    // refusals by the server, so the dialler reports the TLS alert it was sent; 120 is TLS's "no
    // application protocol".
    const Case cases[] = {
        {"a dial expecting another key", 1, SYNC_ALPN, true, true, "the device there isn't the one dialled"},
        {"another ALPN", 3, "harmolade/sync/2", true, false, "closed by peer (TLS alert 120)"},
        // Refused by TLS itself, which the server tells to require one ("certificate required"), not
        // only later by the server's own check of the key (a "bad certificate" alert, 42).
        {"no certificate", 4, SYNC_ALPN, false, false, "closed by peer (TLS alert 116)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quic::EndpointOptions options;
        options.presentCertificate = c.certificate;
        auto other = bindEndpoint(secretKey(c.key), c.alpn, options);
        DeviceAddress address = serverAddress();
        // Only the id is swapped. The socket address still leads to the real server, so the
        // handshake does reach it and fails on the key rather than on silence.
        if (c.dialAnotherId) address.id = bindEndpoint(secretKey(9))->id();
        auto connection = dial(other, address);
        ASSERT_FALSE(connection);
        EXPECT_NE(connection.error().find(c.failure), std::string::npos) << connection.error();
    }
    // Dialled last, so a refused connection that had slipped through would already be in the
    // inbox, and would show up in the id or in the count.
    auto good = dial(client, serverAddress());
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(inbox->take()->remoteId(), client->id());
    // Still one after the take above: the count covers connections handed over, not those waiting.
    EXPECT_EQ(inbox->count(), 1u);
}

TEST_P(QuicHandshake, ADialToAPortWhereNothingAnswersFailsByItsDeadline) {
    const SilentPort silent(GetParam());
    const auto started = std::chrono::steady_clock::now();
    // Only the port is silent; the id belongs to a real endpoint, so the deadline of one second is
    // what ends this dial.
    auto connection = dial(client, DeviceAddress{server->id(), {silent.address()}}, 1s);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), "couldn't reach that device in time");
    // The lower bound shows that the dial really waited instead of failing at once; the upper one
    // leaves room for a slow machine.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 4s);
}

// The first address (port 1, where nothing listens) goes unanswered; the second, tried 250 ms later,
// wins. The address set orders by port, so the dead one comes first.
TEST_P(QuicHandshake, AddressesAreTriedTogetherAndTheFirstHandshakeWins) {
    // Copied out within the statement, because the address set is a temporary that is gone at its
    // end.
    const IpSocketAddress live = *std::get_if<IpSocketAddress>(&*serverAddress().addrs.begin());
    IpSocketAddress dead = live;
    dead.port = 1;
    auto connection = dial(client, DeviceAddress{server->id(), {dead, live}});
    ASSERT_TRUE(connection) << connection.error();
    // The path's remote tells which of the two addresses won, which a successful dial alone
    // wouldn't show.
    EXPECT_EQ(connection.value()->paths()[0].remote, live);
    EXPECT_EQ(inbox->take()->remoteId(), client->id());
}

// Parameters are taken by value, so the coroutine frame owns them after the calling lambda has
// returned. `asked` is shared with the test, which reads it afterwards.
asio::awaitable<Expected<DeviceAddress>> lookedUp(DeviceAddress known, std::shared_ptr<std::vector<PeerId>> asked,
                                                  PeerId id) {
    asked->push_back(id);
    co_return known;
}

TEST_P(QuicHandshake, AnAddressWithoutDirectEntriesAsksTheLookup) {
    // A relay URL is the only entry, so the address isn't empty and yet offers nothing to dial
    // directly.
    DeviceAddress bare{server->id(), {RelayUrl::parse("https://relay.example/").value()}};
    auto withoutLookup = dial(client, bare);
    ASSERT_FALSE(withoutLookup);
    EXPECT_EQ(withoutLookup.error(), "no direct address for that device, and no way to look it up");

    auto asked = std::make_shared<std::vector<PeerId>>();
    // The lambda isn't itself a coroutine; it passes copies of its captures on to one, so the
    // lookup doesn't depend on how long the lambda lives.
    client->setLookup([known = serverAddress(), asked](PeerId id, std::chrono::steady_clock::time_point) {
        return lookedUp(known, asked, id);
    });
    auto connection = dial(client, bare);
    ASSERT_TRUE(connection) << connection.error();
    EXPECT_EQ(connection.value()->remoteId(), server->id());
    // One entry means the lookup was asked once, for the dialled id; the earlier dial ran before
    // it was set.
    EXPECT_EQ(*asked, std::vector<PeerId>{server->id()});
}

TEST_P(QuicHandshake, TheCurrentAddressListsLoopbackWithTheSocketsPorts) {
    const DeviceAddress address = server->address();
    EXPECT_EQ(address.id, server->id());
    EXPECT_EQ(serverAddress().addrs.size(), 1u);
    // Its JSON form is what another endpoint dials.
    const auto decoded = decodeDeviceAddress(encodeDeviceAddress(address));
    ASSERT_TRUE(decoded) << decoded.error();
    auto connection = dial(client, loopbackAddress(*server, GetParam()));
    EXPECT_TRUE(connection);
}

// Runs each QuicHandshake test twice, with names ending in /IPv4 and /IPv6.
INSTANTIATE_TEST_SUITE_P(Loopback, QuicHandshake, ::testing::Values(Family::V4, Family::V6), familyName);

// The first two endpoints are open at the same time, on sockets of their own, so equal ids can
// only come from the key.
TEST(QuicEndpoint, TwoEndpointsOfOneKeyHaveOneId) {
    auto first = quic::Endpoint::bind(secretKey(5), SYNC_ALPN);
    auto second = quic::Endpoint::bind(secretKey(5), SYNC_ALPN);
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)->id(), (*second)->id());
    EXPECT_NE((*first)->id(), (*quic::Endpoint::bind(secretKey(6), SYNC_ALPN))->id());
}

TEST(QuicEndpoint, ARefusedBindGivesTheSystemsText) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    // Runs in its own process because the descriptor limit holds for the whole process and would
    // break later tests. The runtime is started before the limit drops, since afterwards nothing
    // could open a descriptor.
    EXPECT_IN_FRESH_PROCESS([] {
        (void)engine_runtime();
        // No descriptor left: the lowest free one is the limit.
        const int lowest = ::dup(0);
        ::close(lowest);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // The limit is one above the highest descriptor allowed. If the lowest free one is 9, then
        // 0 to 8 are taken and a limit of 9 leaves none, so the next open fails with EMFILE. The
        // hard limit stays as it was read.
        limit.rlim_cur = static_cast<rlim_t>(lowest);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        auto endpoint = quic::Endpoint::bind(secretKey(7), SYNC_ALPN);
        if (endpoint) return std::string("bound anyway");
        // Compared whole, so both the prefix and the system's own wording must match.
        const std::string expected = "couldn't bind a UDP socket: " + osErrorText(EMFILE);
        return endpoint.error() == expected ? std::string() : "got: " + endpoint.error();
    });
}

}  // namespace
}  // namespace harmolade::engine::test
