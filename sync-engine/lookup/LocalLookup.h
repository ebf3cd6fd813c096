#pragma once
// Finding devices by id on the local network, in place of a public lookup service. A device that wants
// to reach an id asks on the lookup's multicast group, every second until its deadline, with a random
// nonce; the device with that id answers on the group with its address and the nonce, signed with its
// key. An answer counts only when its signature is the named device's and its nonce is the query's.
//
// Datagrams go out, and the group is joined, on every interface that is up, can multicast, is not
// loopback and holds an IPv4 address (each picked explicitly, so no multicast route is needed); they
// cross no router (TTL 1). The lookup follows interfaces as they come and go. It counts as online while
// it listens for queries on at least one such interface.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>

#include "sync-engine/DeviceAddress.h"
#include "sync-engine/Expected.h"
#include "sync-engine/SecretKey.h"
#include "sync-engine/lookup/LookupDatagram.h"
#include "sync-engine/lookup/LookupSettings.h"
#include "sync-engine/lookup/MulticastInterfaces.h"
#include "sync-engine/quic/Completion.h"
#include "sync-engine/quic/QuicConnection.h"

namespace harmolade::engine::lookup {

// The failure of a lookup that no device answered in time.
inline constexpr char NOT_FOUND[] = "couldn't find that device on the local network";
// The failure of a lookup on a device that went off the network.
inline constexpr char STOPPED[] = "this device went off the network";

class LocalLookup : public std::enable_shared_from_this<LocalLookup> {
public:
    static constexpr auto QUERY_INTERVAL = std::chrono::seconds(1);
    // Changes are noticed as the kernel reports them; this rescan catches any notice that was lost.
    static constexpr auto RESCAN_INTERVAL = std::chrono::seconds(5);

    // Where this device is, as the endpoint knows it now; loopback and link-local addresses are left
    // out of answers.
    using OwnAddress = std::function<DeviceAddress()>;

    // Starts listening, under the device key of `secret`, on the runtime. Never fails: without a usable
    // interface or socket the lookup stays offline and keeps trying.
    static std::shared_ptr<LocalLookup> start(const SecretKey& secret, OwnAddress ownAddress,
                                              const LookupSettings& settings = LookupSettings::fromEnvironment());

    LocalLookup(const LocalLookup&) = delete;
    LocalLookup& operator=(const LocalLookup&) = delete;

    // Where the device `id` can be reached, from its own answer; NOT_FOUND at the deadline.
    asio::awaitable<Expected<DeviceAddress>> resolve(PeerId id, std::chrono::steady_clock::time_point deadline);

    // True as soon as the lookup is online, looked at before the time limit, so a lookup that is online
    // answers true at once even for a limit of 0; false when the limit passes first.
    asio::awaitable<bool> waitUntilOnline(std::chrono::steady_clock::duration limit);
    bool isOnline() const { return online_.load(); }

    // Leaves the network for good: no more queries or answers; pending lookups fail with STOPPED and
    // waits for going online end with false. The awaitable form returns once that is done.
    asio::awaitable<void> stop();
    void startStopping();

private:
    struct Pending {
        PeerId id;
        std::chrono::steady_clock::time_point deadline;
        quic::Completion<Expected<DeviceAddress>> done;
        std::unique_ptr<asio::steady_timer> timer;
    };
    struct Waiter {
        quic::Completion<bool> done;
        std::unique_ptr<asio::steady_timer> timer;
    };

    LocalLookup(const quic::Strand& strand, const SecretKey& secret, OwnAddress ownAddress,
                const LookupSettings& settings);

    // The strand, from here on.
    void begin();
    void close();
    void rescan();
    void openReceiver();
    void armReceive();
    void armChanges();
    void armRescan();
    void setOnline(bool online);
    void handle(std::span<const std::uint8_t> datagram);
    void answer(const Query& query);
    void settle(const Answer& answer);
    void send(std::span<const std::uint8_t> datagram);
    void startQuery(const PeerId& id, std::chrono::steady_clock::time_point deadline,
                    quic::Completion<Expected<DeviceAddress>> done);
    void ask(const Nonce& nonce);
    void startWaiting(std::chrono::steady_clock::duration limit, quic::Completion<bool> done);

    quic::Strand strand_;
    LookupSettings settings_;
    SigningKey key_;
    OwnAddress ownAddress_;
    std::atomic<bool> online_{false};
    bool stopped_ = false;

    asio::ip::udp::socket sender_;
    std::optional<asio::ip::udp::socket> receiver_;
    std::optional<asio::posix::stream_descriptor> changes_;
    asio::steady_timer rescanTimer_;
    std::vector<MulticastInterface> interfaces_;
    std::set<unsigned> joined_;  // interface indexes whose group membership the receiver holds
    std::vector<std::uint8_t> buffer_;
    asio::ip::udp::endpoint from_;

    std::map<Nonce, Pending> pending_;
    std::map<std::uint64_t, Waiter> waiters_;
    std::uint64_t nextWaiter_ = 0;
};

}  // namespace harmolade::engine::lookup
