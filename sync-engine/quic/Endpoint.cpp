/*
 * Binds a UDP socket per address family, hands both to an EndpointCore, and turns that core's
 * callback-style work into awaitable calls. Work on connections is posted to the core's strand,
 * and the outcome comes back through a Completion the coroutine awaits. A dial first reduces the
 * device address to targets the bound sockets can serve, asking the lookup when there is no direct
 * entry, and only then enters the strand. Coroutines keep their own reference to the core, so it
 * outlives an Endpoint destroyed while they wait. The lookup can be replaced at any time, so a
 * mutex guards it.
 */
#include "sync-engine/quic/Endpoint.h"

#include <cerrno>

#include <asio/post.hpp>
#include <asio/strand.hpp>

#include "sync-engine/SyncError.h"
#include "sync-engine/quic/Completion.h"
#include "sync-engine/quic/EndpointCore.h"
#include "sync-engine/quic/LocalAddresses.h"
#include "sync-engine/runtime/EngineRuntime.h"

namespace harmolade::engine::quic {

namespace {

// The machine has no such family (or no address of it): go on without it.
bool familyMissing(int error) { return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT; }

// The direct addresses of `address` that one of the endpoint's sockets can reach.
std::vector<SocketAddress> directTargets(const DeviceAddress& address, const EndpointCore& core, bool& anyDirect) {
    std::vector<SocketAddress> targets;
    anyDirect = false;
    // anyDirect turns true for an IP entry even when its family has no socket and it is left out
    // of the targets. dial needs the difference: no direct entry leads to a lookup, direct but
    // unreachable entries fail without one.
    for (const auto& entry : address.addrs) {
        const auto* ip = std::get_if<IpSocketAddress>(&entry);
        if (ip == nullptr) continue;
        anyDirect = true;
        const int family = ip->family == IpSocketAddress::Family::V4 ? AF_INET : AF_INET6;
        if (core.port(family) != 0) targets.push_back(SocketAddress::of(*ip));
    }
    return targets;
}

}  // namespace

Expected<std::shared_ptr<Endpoint>> Endpoint::bind(const SecretKey& secret, std::string alpn,
                                                   const EndpointOptions& options) {
    auto tls = TlsContext::make(secret, std::move(alpn), options.presentCertificate);
    if (!tls) return unexpected(std::move(tls).error());
    // Read now, because the context is moved into the core below.
    const PeerId id = (*tls)->id();

    Strand strand = asio::make_strand(engine_runtime().executor());
    auto v4 = UdpSocket::open(strand, AF_INET);
    auto v6 = UdpSocket::open(strand, AF_INET6);
    const auto refused = [](int error) { return "couldn't bind a UDP socket: " + osErrorText(error); };
    // Only a missing family is forgiven. Another error fails the whole bind even if the other
    // family opened, and with both missing the IPv4 error is the one reported.
    if (!v4 && !familyMissing(v4.error())) return unexpected(refused(v4.error()));
    if (!v6 && !familyMissing(v6.error())) return unexpected(refused(v6.error()));
    if (!v4 && !v6) return unexpected(refused(v4.error()));

    auto core = std::make_shared<EndpointCore>(strand, std::move(*tls), options.transport,
                                               v4 ? std::move(*v4) : nullptr, v6 ? std::move(*v6) : nullptr);
    // Reading can't start in the core's constructor: it needs shared_from_this, which works only
    // once make_shared has returned.
    asio::post(strand, [core] { core->startReading(); });
    // The constructor is private and out of make_shared's reach, hence the plain new.
    return std::shared_ptr<Endpoint>(new Endpoint(std::move(core), id));
}

Endpoint::Endpoint(std::shared_ptr<EndpointCore> core, const PeerId& id) : core_(std::move(core)), id_(id) {}

// A destructor can't wait, so the close is posted; the posted task holds the core until it has
// run.
Endpoint::~Endpoint() { startClosing(); }

DeviceAddress Endpoint::address() const {
    DeviceAddress address;
    address.id = id_;
    for (const auto& ip : interfaceAddresses(core_->port(AF_INET), core_->port(AF_INET6))) address.addrs.insert(ip);
    return address;
}

void Endpoint::setLookup(AddressLookup lookup) {
    const std::lock_guard lock(lookupMutex_);
    lookup_ = std::move(lookup);
}

asio::awaitable<Expected<std::shared_ptr<Connection>>> Endpoint::dial(DeviceAddress address,
                                                                     std::chrono::steady_clock::time_point deadline) {
    const std::shared_ptr<EndpointCore> core = core_;
    bool anyDirect = false;
    std::vector<SocketAddress> targets = directTargets(address, *core, anyDirect);
    if (!anyDirect) {
        AddressLookup lookup;
        {
            const std::lock_guard lock(lookupMutex_);
            // Copied under the lock and called outside it, so a slow lookup doesn't hold up
            // setLookup and no lock is held across a co_await.
            lookup = lookup_;
        }
        if (!lookup) co_return unexpected(std::string("no direct address for that device, and no way to look it up"));
        auto looking = lookup(address.id, deadline);
        auto found = co_await std::move(looking);
        if (!found) co_return unexpected(std::move(found).error());
        // The answer passes the same filter as the original address. The lookup is asked once: if
        // it has nothing reachable either, the dial fails below.
        targets = directTargets(*found, *core, anyDirect);
    }
    if (targets.empty()) co_return unexpected(std::string("no direct address for that device that this one can reach"));

    auto dialling = onStrand<Expected<std::shared_ptr<ConnectionCore>>>(
        core->strand(), [core, id = address.id, targets = std::move(targets), deadline](
                            Completion<Expected<std::shared_ptr<ConnectionCore>>> done) mutable {
            core->dial(id, std::move(targets), deadline, std::move(done));
        });
    auto connected = co_await std::move(dialling);
    if (!connected) co_return unexpected(std::move(connected).error());
    co_return std::make_shared<Connection>(std::move(*connected), core->strand());
}

void Endpoint::startAccepting() {
    asio::post(core_->strand(), [core = core_] { core->startAccepting(); });
}

asio::awaitable<Expected<std::shared_ptr<Connection>>> Endpoint::accept() {
    const std::shared_ptr<EndpointCore> core = core_;
    auto accepting = onStrand<Expected<std::shared_ptr<ConnectionCore>>>(
        core->strand(),
        [core](Completion<Expected<std::shared_ptr<ConnectionCore>>> done) { core->accept(std::move(done)); });
    auto accepted = co_await std::move(accepting);
    if (!accepted) co_return unexpected(std::move(accepted).error());
    co_return std::make_shared<Connection>(std::move(*accepted), core->strand());
}

asio::awaitable<void> Endpoint::close() {
    const std::shared_ptr<EndpointCore> core = core_;
    // done follows core->close(), so the awaiting task resumes with the sockets closed and the
    // waiting accepts failed. A second close returns early in the core and still completes here.
    auto closing = onStrand<bool>(core->strand(), [core](Completion<bool> done) {
        core->close();
        done(true);
    });
    co_await std::move(closing);
}

void Endpoint::startClosing() {
    asio::post(core_->strand(), [core = core_] { core->close(); });
}

bool Endpoint::isClosed() const { return core_->isClosed(); }

}  // namespace harmolade::engine::quic
