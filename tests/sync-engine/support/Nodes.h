#pragma once
// Running nodes from a test's thread: starting one (a start that fails throws its text), shutting it
// down, and driving any of its operations to the end.

#include <memory>
#include <stdexcept>

#include "sync-engine/node/SyncNode.h"
#include "tests/sync-engine/support/QuicPeers.h"
#include "tests/sync-engine/support/WaitFor.h"

namespace harmolade::engine::test {

// The outcome of an operation, polled to its end.
template <class T>
T finish(std::unique_ptr<PendingOperation<T>> operation, std::chrono::seconds limit = std::chrono::seconds(30)) {
    return waitFor(*operation, limit);
}

inline std::shared_ptr<SyncNode> startNode(const SecretKey& key, std::shared_ptr<SongProvider> provider,
                                           const quic::TransportSettings& transport = {}) {
    auto started = finish(SyncNode::start(key, std::move(provider), transport));
    if (!started) throw std::runtime_error("the node did not start: " + started.error().text());
    return std::move(started).value();
}

inline void shutDown(const std::shared_ptr<SyncNode>& node) { finish(node->shutdown()); }

}  // namespace harmolade::engine::test
