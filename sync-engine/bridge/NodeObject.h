#pragma once
// A node as the application holds it: a counted engine object around the engine's SyncNode. Its tasks
// hold the SyncNode itself, so a node whose last handle is given back lives on until they end.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "sync-engine/bridge/CountedObject.h"
#include "sync-engine/node/SyncNode.h"

namespace harmolade::engine::bridge {

class NodeObject final : public CountedObject {
public:
    explicit NodeObject(std::shared_ptr<SyncNode> node) : node_(std::move(node)) {}
    const std::shared_ptr<SyncNode>& node() const { return node_; }

private:
    std::shared_ptr<SyncNode> node_;
};

// Consumes the reference a `self` handle stands for and returns the node; a handle that cannot name
// an engine object throws.
inline std::shared_ptr<SyncNode> takeNode(std::uint64_t handle) {
    if (!isEngineHandle(handle)) throw std::invalid_argument("a node handle is even and not 0");
    const auto held = Ref<NodeObject>::adopt(static_cast<NodeObject*>(objectOf(handle)));
    return held->node();
}

}  // namespace harmolade::engine::bridge
