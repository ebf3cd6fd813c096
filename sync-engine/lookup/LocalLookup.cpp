/*
 * Finds devices on the local network by UDP multicast. A query names a peer id and carries a
 * nonce; the device with that id multicasts an answer made with its key, and the nonce leads the
 * answer back to the waiting query. One socket receives and another sends, while rescans keep
 * group memberships in step with the machine's interfaces. Public calls hand their work to one
 * strand, which the sockets and timers also use, so the shared maps need no lock. Pending handlers
 * hold a shared pointer, so the lookup lives on until close() ends them.
 */
#include "sync-engine/lookup/LocalLookup.h"

#include <algorithm>
#include <cerrno>

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sync-engine/runtime/EngineRuntime.h"

namespace harmolade::engine::lookup {

namespace {

using Clock = std::chrono::steady_clock;

// The result is dropped, so an option the kernel refuses leaves the socket in use with its
// default.
void setFlag(int fd, int level, int name, int value) { (void)::setsockopt(fd, level, name, &value, sizeof value); }

// Serves IP_MULTICAST_IF as well as joining and leaving, since all three take this struct;
// choosing an interface needs no group, so send() passes an empty one. A nonzero index takes
// precedence over the address.
bool changeMembership(int fd, int option, const in_addr& group, const MulticastInterface& interface) {
    ip_mreqn request{};
    request.imr_multiaddr = group;
    request.imr_address = interface.address;
    request.imr_ifindex = static_cast<int>(interface.index);
    return ::setsockopt(fd, IPPROTO_IP, option, &request, sizeof request) == 0;
}

// Addresses that mean something only on this machine, or only on one of its links (an IPv6 link-local
// address's scope is this machine's interface number), are no use to another device.
bool reachableFromElsewhere(const TransportAddress& entry) {
    const auto* ip = std::get_if<IpSocketAddress>(&entry);
    // Entries that are not IP socket addresses are kept.
    if (ip == nullptr) return true;
    if (ip->family == IpSocketAddress::Family::V4) return ip->address[0] != 127;
    const bool loopback = std::all_of(ip->address.begin(), ip->address.end() - 1, [](auto b) { return b == 0; }) &&
                          ip->address[15] == 1;
    // Matches fe80::/10: the mask keeps the top two bits of the second byte, so 0x80 to 0xbf pass
    // and 0xc0 does not.
    const bool linkLocal = ip->address[0] == 0xfe && (ip->address[1] & 0xc0) == 0x80;
    return !loopback && !linkLocal;
}

}  // namespace

std::shared_ptr<LocalLookup> LocalLookup::start(const SecretKey& secret, OwnAddress ownAddress,
                                                const LookupSettings& settings) {
    const quic::Strand strand = asio::make_strand(engine_runtime().executor());
    std::shared_ptr<LocalLookup> lookup(new LocalLookup(strand, secret, std::move(ownAddress), settings));
    // begin() cannot run in the constructor, because its handlers call shared_from_this(), which
    // needs a shared_ptr that already owns the object.
    asio::post(strand, [lookup] { lookup->begin(); });
    return lookup;
}

// The receive buffer has one byte more than the largest datagram, because UDP silently cuts what
// does not fit: a size of MAX_DATAGRAM + 1 shows that a datagram was too long.
LocalLookup::LocalLookup(const quic::Strand& strand, const SecretKey& secret, OwnAddress ownAddress,
                         const LookupSettings& settings)
    : strand_(strand),
      settings_(settings),
      key_(secret),
      ownAddress_(std::move(ownAddress)),
      sender_(strand),
      rescanTimer_(strand),
      buffer_(MAX_DATAGRAM + 1) {}

// Completes in one of three ways: settle() accepts an answer, ask() finds the deadline passed, or
// close() gives up.
asio::awaitable<Expected<DeviceAddress>> LocalLookup::resolve(PeerId id, Clock::time_point deadline) {
    return quic::onStrand<Expected<DeviceAddress>>(
        strand_, [self = shared_from_this(), id, deadline](quic::Completion<Expected<DeviceAddress>> done) {
            self->startQuery(id, deadline, std::move(done));
        });
}

asio::awaitable<bool> LocalLookup::waitUntilOnline(Clock::duration limit) {
    return quic::onStrand<bool>(strand_, [self = shared_from_this(), limit](quic::Completion<bool> done) {
        self->startWaiting(limit, std::move(done));
    });
}

// Returns once close() has run, unlike startStopping(), which only queues it. The true passed to
// done carries no meaning.
asio::awaitable<void> LocalLookup::stop() {
    auto stopping = quic::onStrand<bool>(strand_, [self = shared_from_this()](quic::Completion<bool> done) {
        self->close();
        done(true);
    });
    co_await std::move(stopping);
}

void LocalLookup::startStopping() {
    asio::post(strand_, [self = shared_from_this()] { self->close(); });
}

void LocalLookup::begin() {
    if (stopped_) return;
    asio::error_code ignored;
    sender_.open(asio::ip::udp::v4(), ignored);
    // A sender that fails to open does not end the lookup: send() then does nothing, while
    // receiving can still work.
    if (sender_.is_open()) {
        const int fd = sender_.native_handle();
        setFlag(fd, IPPROTO_IP, IP_MULTICAST_TTL, 1);  // the local network only
        setFlag(fd, IPPROTO_IP, IP_MULTICAST_LOOP, 1);  // devices on this machine hear each other too
        sender_.non_blocking(true, ignored);
    }
    const int changes = openInterfaceChanges();
    // Without change notices, the periodic rescan alone picks up new and vanished interfaces.
    if (changes >= 0) {
        changes_.emplace(strand_, changes);
        armChanges();
    }
    rescan();
    armRescan();
}

void LocalLookup::close() {
    if (stopped_) return;
    // Set before anything is cancelled, so handlers already queued see it and neither touch closed
    // sockets nor arm themselves again. It also makes a second close() harmless.
    stopped_ = true;
    asio::error_code ignored;
    if (receiver_) receiver_->close(ignored);
    sender_.close(ignored);
    if (changes_) changes_->close(ignored);
    rescanTimer_.cancel();
    joined_.clear();
    interfaces_.clear();
    online_ = false;
    for (auto& [nonce, pending] : pending_) pending.done(unexpected(std::string(STOPPED)));
    // Destroys the queries' timers too, which cancels their waits; one that had already expired
    // finds no entry in ask().
    pending_.clear();
    for (auto& [number, waiter] : waiters_) waiter.done(false);
    waiters_.clear();
}

// Brings joined_ in line with the current interfaces, leaving first and then joining. With 2 and 3
// joined and 3 and 4 now present, 2 is left, 4 is joined and 3 is untouched.
void LocalLookup::rescan() {
    if (stopped_) return;
    // Retries here when an earlier attempt failed, for example because the port was taken.
    if (!receiver_) openReceiver();
    interfaces_ = multicastInterfaces();
    if (receiver_) {
        const int fd = receiver_->native_handle();
        for (auto joined = joined_.begin(); joined != joined_.end();) {
            const bool present = std::any_of(interfaces_.begin(), interfaces_.end(),
                                             [&](const MulticastInterface& each) { return each.index == *joined; });
            if (present) {
                ++joined;
                continue;
            }
            // The interface is no longer listed, so its index is all that remains to name it.
            MulticastInterface gone;
            gone.index = *joined;
            (void)changeMembership(fd, IP_DROP_MEMBERSHIP, settings_.group, gone);  // fails once the link is gone
            joined = joined_.erase(joined);
        }
        for (const MulticastInterface& interface : interfaces_) {
            if (joined_.contains(interface.index)) continue;
            // Only a successful join is recorded, so a failed one is tried again at the next
            // rescan.
            if (changeMembership(fd, IP_ADD_MEMBERSHIP, settings_.group, interface)) joined_.insert(interface.index);
        }
    }
    // Online means at least one joined interface; without a receiver nothing is joined, so the
    // lookup stays offline.
    setOnline(!joined_.empty());
}

void LocalLookup::openReceiver() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    setFlag(fd, SOL_SOCKET, SO_REUSEADDR, 1);  // every device on this machine listens on the one port
    setFlag(fd, IPPROTO_IP, IP_MULTICAST_ALL, 0);  // only the group this socket joined
    sockaddr_in group{};
    group.sin_family = AF_INET;
    // Binding to the group address instead of any address keeps unicast datagrams to this port out
    // of the socket.
    group.sin_addr = settings_.group;
    group.sin_port = htons(settings_.port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&group), sizeof group) != 0) {
        ::close(fd);  // someone holds the port without sharing it; tried again at the next rescan
        return;
    }
    asio::error_code failed;
    receiver_.emplace(strand_);
    receiver_->assign(asio::ip::udp::v4(), fd, failed);
    // The descriptor passes to receiver_ only when assign succeeds; until then it must be closed
    // by hand.
    if (failed) {
        ::close(fd);
        receiver_.reset();
        return;
    }
    armReceive();
}

// One receive is outstanding at a time, as buffer_ and from_ are shared; handle() must be done
// with the bytes before the next is armed. Errors other than cancellation do not end the
// listening.
void LocalLookup::armReceive() {
    receiver_->async_receive_from(asio::buffer(buffer_), from_,
                                  [self = shared_from_this()](const asio::error_code& error, std::size_t size) {
                                      if (self->stopped_ || error == asio::error::operation_aborted) return;
                                      if (!error) self->handle(std::span(self->buffer_.data(), size));
                                      self->armReceive();
                                  });
}

void LocalLookup::armChanges() {
    changes_->async_wait(asio::posix::stream_descriptor::wait_read,
                         [self = shared_from_this()](const asio::error_code& error) {
                             if (self->stopped_ || error) return;
                             // Drain the notices; what they say matters less than that something changed.
                             char notices[8192];
                             // The loop ends on a return of 0 or on an error such as EAGAIN, so
                             // the descriptor must be non-blocking.
                             for (;;) {
                                 const ssize_t count = ::recv(self->changes_->native_handle(), notices, sizeof notices, 0);
                                 if (count > 0) continue;
                                 if (count < 0 && (errno == EINTR || errno == ENOBUFS)) continue;  // ENOBUFS: some were lost
                                 break;
                             }
                             // Rescanning after the drain means a change that arrives meanwhile
                             // leaves a new notice, which wakes the next wait.
                             self->rescan();
                             self->armChanges();
                         });
}

void LocalLookup::armRescan() {
    rescanTimer_.expires_after(RESCAN_INTERVAL);
    rescanTimer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (self->stopped_ || error) return;
        self->rescan();
        self->armRescan();
    });
}

void LocalLookup::setOnline(bool online) {
    online_ = online;
    if (!online) return;
    // Moved out first, so a completion that registers a new waiter cannot alter the map being
    // walked. Going offline leaves waiters in place until their limit.
    auto waiting = std::move(waiters_);
    waiters_.clear();
    for (auto& [number, waiter] : waiting) waiter.done(true);
}

void LocalLookup::handle(std::span<const std::uint8_t> datagram) {
    auto decoded = decodeDatagram(datagram);  // too long, too short or not ours: dropped
    if (!decoded) return;
    if (const auto* query = std::get_if<Query>(&*decoded)) {
        answer(*query);
    } else {
        settle(std::get<Answer>(*decoded));
    }
}

void LocalLookup::answer(const Query& query) {
    if (query.id != key_.id()) return;
    // Asked anew for each query, so the answer carries the addresses of the moment.
    DeviceAddress address = ownAddress_();
    address.id = key_.id();
    std::erase_if(address.addrs, [](const TransportAddress& entry) { return !reachableFromElsewhere(entry); });
    send(encodeAnswer(query.nonce, address, key_));
}

void LocalLookup::settle(const Answer& answer) {
    const auto found = pending_.find(answer.nonce);
    if (found == pending_.end() || found->second.id != answer.id) return;  // not an answer to our query
    auto address = verifiedAddress(answer);
    // An answer that fails verification leaves the query pending, so a later valid one can still
    // settle it.
    if (!address) return;
    found->second.done(std::move(*address));
    pending_.erase(found);
}

void LocalLookup::send(std::span<const std::uint8_t> datagram) {
    if (!sender_.is_open()) return;
    const int fd = sender_.native_handle();
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_addr = settings_.group;
    group.sin_port = htons(settings_.port);
    for (const MulticastInterface& interface : interfaces_) {
        // The outgoing interface is a setting of the socket, so it must be chosen before each
        // sendto; otherwise the datagram would leave by the one chosen last.
        if (!changeMembership(fd, IP_MULTICAST_IF, {}, interface)) continue;
        // Best effort, as datagrams are: a full buffer or a link that just went away loses this one.
        (void)::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&group),
                       sizeof group);
    }
}

void LocalLookup::startQuery(const PeerId& id, Clock::time_point deadline,
                             quic::Completion<Expected<DeviceAddress>> done) {
    if (stopped_) {
        done(unexpected(std::string(STOPPED)));
        return;
    }
    // The nonce is the key in pending_, so it must be unused: emplace would not insert a
    // duplicate, and that query would never complete.
    Nonce nonce = randomNonce();
    while (pending_.contains(nonce)) nonce = randomNonce();
    pending_.emplace(nonce, Pending{id, deadline, std::move(done), std::make_unique<asio::steady_timer>(strand_)});
    ask(nonce);
}

// Sends the query and repeats it under the same nonce, so an answer to an earlier sending still
// counts. With a deadline 2.5 intervals away, queries go out at 0, 1 and 2 intervals, and the
// wake-up at 2.5 reports NOT_FOUND. A deadline already past sends nothing.
void LocalLookup::ask(const Nonce& nonce) {
    const auto found = pending_.find(nonce);
    if (found == pending_.end()) return;
    Pending& pending = found->second;
    const auto now = Clock::now();
    if (now >= pending.deadline) {
        pending.done(unexpected(std::string(NOT_FOUND)));
        pending_.erase(found);
        return;
    }
    send(encodeQuery(Query{pending.id, nonce}));
    pending.timer->expires_at(std::min(now + QUERY_INTERVAL, pending.deadline));
    // Captures the nonce rather than the entry, which may be erased before the handler runs.
    pending.timer->async_wait([self = shared_from_this(), nonce](const asio::error_code& error) {
        if (!error) self->ask(nonce);
    });
}

void LocalLookup::startWaiting(Clock::duration limit, quic::Completion<bool> done) {
    // Checked before the limit, so a limit of zero asks for the current state without waiting.
    if (online_) {
        done(true);
        return;
    }
    if (stopped_ || limit <= Clock::duration::zero()) {
        done(false);
        return;
    }
    const std::uint64_t number = nextWaiter_++;
    auto timer = std::make_unique<asio::steady_timer>(strand_, limit);
    timer->async_wait([self = shared_from_this(), number](const asio::error_code& error) {
        if (error) return;
        // The waiter may be gone already if setOnline() or close() completed it after the timer
        // expired; the lookup by number keeps done from being called twice.
        const auto found = self->waiters_.find(number);
        if (found == self->waiters_.end()) return;
        found->second.done(false);
        self->waiters_.erase(found);
    });
    waiters_.emplace(number, Waiter{std::move(done), std::move(timer)});
}

}  // namespace harmolade::engine::lookup
