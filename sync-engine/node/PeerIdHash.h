#pragma once
// The hash of the node's tables keyed by device id: SipHash under a key drawn at random for each table,
// so a peer that picks its ids cannot choose which ones collide.

#include <array>
#include <cstddef>
#include <cstdint>

#include "sync-engine/PeerId.h"

namespace harmolade::engine {

class PeerIdHash {
public:
    PeerIdHash();  // a fresh random key
    std::size_t operator()(const PeerId& id) const;

private:
    std::array<std::uint8_t, 16> key_{};
};

}  // namespace harmolade::engine
