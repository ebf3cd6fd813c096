#pragma once
// Endpoints on this machine's loopback for tests of the QUIC layer: keys, the loopback address of an
// endpoint in one family, a router that hands every incoming connection to the test, and running a
// coroutine on the engine runtime from the test's thread.
//
// Coroutines here are free functions taking their arguments by value: a lambda's captures would die
// with the lambda before the coroutine runs.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "sync-engine/SyncAlpn.h"
#include "sync-engine/quic/Endpoint.h"
#include "sync-engine/quic/Router.h"
#include "sync-engine/runtime/Spawn.h"
#include "tests/sync-engine/support/WaitFor.h"

namespace harmolade::engine::test {

inline SecretKey secretKey(std::uint8_t seed) {
    SecretKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return key;
}

// Runs `task` on the engine runtime and returns its value; a task that failed throws its failure text.
template <class T>
T run(asio::awaitable<T> task, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto handle = spawn(std::move(task));
    auto outcome = waitFor(handle, limit);
    if (!outcome) throw std::runtime_error(outcome.error());
    if constexpr (!std::is_void_v<T>) return std::move(outcome).value();
}

// The endpoint's loopback address of `family` alone (127.0.0.1 or [::1]).
inline DeviceAddress loopbackAddress(const quic::Endpoint& endpoint, IpSocketAddress::Family family) {
    DeviceAddress address;
    address.id = endpoint.id();
    for (const auto& entry : endpoint.address().addrs) {
        const auto* ip = std::get_if<IpSocketAddress>(&entry);
        if (ip == nullptr || ip->family != family) continue;
        const bool loopback = family == IpSocketAddress::Family::V4
                                  ? ip->address[0] == 127
                                  : ip->address == std::array<std::uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0,
                                                                                 0, 0, 0, 0, 0, 0, 0, 1};
        if (loopback) address.addrs.insert(*ip);
    }
    return address;
}

// Connections a router handed over, for the test's thread to take.
class ConnectionInbox {
public:
    void put(std::shared_ptr<quic::Connection> connection) {
        const std::lock_guard lock(mutex_);
        connections_.push_back(std::move(connection));
        ++count_;
        arrived_.notify_all();
    }

    std::shared_ptr<quic::Connection> take(std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, limit, [this] { return !connections_.empty(); }))
            throw std::runtime_error("no connection arrived");
        auto connection = std::move(connections_.front());
        connections_.pop_front();
        return connection;
    }

    // Every connection ever handed over.
    std::size_t count() const {
        const std::lock_guard lock(mutex_);
        return count_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::shared_ptr<quic::Connection>> connections_;
    std::size_t count_ = 0;
};

inline asio::awaitable<void> deliver(std::shared_ptr<ConnectionInbox> inbox, std::shared_ptr<quic::Connection> connection) {
    inbox->put(std::move(connection));
    co_return;
}

// A router over `endpoint` whose handler puts each connection into `inbox`.
inline std::shared_ptr<quic::Router> routeTo(std::shared_ptr<quic::Endpoint> endpoint, std::shared_ptr<ConnectionInbox> inbox) {
    return quic::Router::start(std::move(endpoint), [inbox](std::shared_ptr<quic::Connection> connection) {
        return deliver(inbox, std::move(connection));
    });
}

inline asio::awaitable<Expected<std::shared_ptr<quic::Connection>>> dialTask(std::shared_ptr<quic::Endpoint> endpoint,
                                                                            DeviceAddress address,
                                                                            std::chrono::milliseconds limit) {
    auto dialling = endpoint->dial(std::move(address), std::chrono::steady_clock::now() + limit);
    co_return co_await std::move(dialling);
}

inline Expected<std::shared_ptr<quic::Connection>> dial(const std::shared_ptr<quic::Endpoint>& endpoint,
                                                       const DeviceAddress& address,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return run(dialTask(endpoint, address, limit));
}

}  // namespace harmolade::engine::test
