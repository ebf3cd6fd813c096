#pragma once
// Small things the bridge tests share: a status as the application prepares it, and a counted engine
// object that counts its own end.

#include "sync-engine/bridge/CountedObject.h"
#include "sync-engine/bridge/harmolade_sync.h"

namespace harmolade::engine::test {

inline BridgeCallStatus freshStatus() { return BridgeCallStatus{0, BridgeBuffer{0, 0, nullptr}}; }

class Probe final : public bridge::CountedObject {
public:
    explicit Probe(int& dropped) : dropped_(dropped) {}
    ~Probe() override { ++dropped_; }

private:
    int& dropped_;
};

}  // namespace harmolade::engine::test
