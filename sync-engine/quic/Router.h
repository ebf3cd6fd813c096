#pragma once
// Serves an endpoint's incoming connections: each one (authenticated, with the endpoint's ALPN) goes to
// the handler, in a task of its own. Shutting down stops accepting and closes the endpoint with all its
// connections; a router released without a shutdown closes the endpoint too, which ends its accept task.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <asio/awaitable.hpp>

#include "sync-engine/quic/Connection.h"
#include "sync-engine/quic/Endpoint.h"
#include "sync-engine/runtime/JoinHandle.h"

namespace harmolade::engine::quic {

using ConnectionHandler = std::function<asio::awaitable<void>(std::shared_ptr<Connection>)>;

class Router {
public:
    // Starts accepting on `endpoint` at once.
    static std::shared_ptr<Router> start(std::shared_ptr<Endpoint> endpoint, ConnectionHandler handler);
    ~Router();

    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    const std::shared_ptr<Endpoint>& endpoint() const { return endpoint_; }

    // The first call stops accepting, closes the endpoint (every connection, then the sockets) and returns
    // once the accept task has ended. A later call, also while the first still waits, returns at once.
    asio::awaitable<void> shutdown();
    bool isShutDown() const { return stopping_.load(); }

private:
    explicit Router(std::shared_ptr<Endpoint> endpoint) : endpoint_(std::move(endpoint)) {}

    std::shared_ptr<Endpoint> endpoint_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::optional<JoinHandle<void>> acceptTask_;
};

}  // namespace harmolade::engine::quic
