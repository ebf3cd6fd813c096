/*
 * Runs an accept loop that hands each connection to the handler in a detached task, so a slow
 * handler does not hold up the next accept. The loop holds the endpoint but not the router, so it
 * does not keep the router alive. The destructor and shutdown share stopping_, and whichever sets
 * it first closes the endpoint.
 */
#include "sync-engine/quic/Router.h"

#include "sync-engine/runtime/Spawn.h"

namespace harmolade::engine::quic {

namespace {

asio::awaitable<void> acceptLoop(std::shared_ptr<Endpoint> endpoint, ConnectionHandler handler) {
    for (;;) {
        auto accepting = endpoint->accept();
        auto accepted = co_await std::move(accepting);
        if (!accepted) co_return;  // the endpoint closed
        auto serving = handler(std::move(*accepted));
        spawn(std::move(serving)).detach();
    }
}

}  // namespace

std::shared_ptr<Router> Router::start(std::shared_ptr<Endpoint> endpoint, ConnectionHandler handler) {
    std::shared_ptr<Router> router(new Router(endpoint));
    endpoint->startAccepting();
    router->acceptTask_.emplace(spawn(acceptLoop(std::move(endpoint), std::move(handler))));
    return router;
}

Router::~Router() {
    if (!stopping_.exchange(true)) endpoint_->startClosing();
}

asio::awaitable<void> Router::shutdown() {
    if (stopping_.exchange(true)) co_return;
    std::optional<JoinHandle<void>> task;
    {
        const std::lock_guard lock(mutex_);
        task.swap(acceptTask_);
    }
    // Closing comes before the join: the loop returns on a failed accept, so joining first could
    // wait forever.
    auto closing = endpoint_->close();
    co_await std::move(closing);
    if (task) {
        auto joining = task->join();
        (void)co_await std::move(joining);
    }
}

}  // namespace harmolade::engine::quic
