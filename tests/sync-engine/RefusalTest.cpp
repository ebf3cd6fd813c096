/*
 * Runs refusal_or against a fake connection table and checks which error comes out: the one passed
 * in, or notAllowed. Each case sets the fake's lock state, the peer it has cached and its close
 * reason, then makes a single call. The fake counts locks and unlocks, so the same loop also
 * checks that the lock is given back.
 */
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "sync-engine/Refusal.h"
#include "tests/sync-engine/support/Keys.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;

namespace {

// A connection table with at most one cached connection; reading it without the lock is a fault.
class FakeTable : public ConnectionTable {
public:
    // Makes try_lock fail without counting. Both counts then stay 0, and an unlock after the
    // failed try would show as 0 against 1.
    bool heldElsewhere = false;
    std::optional<PeerId> cached;
    std::optional<std::string> reason;  // none while the cached connection is open
    int locks = 0;
    int unlocks = 0;
    bool locked = false;

    // A second try without an unlock in between fails too, so a nested lock can't pass unnoticed.
    bool try_lock() override {
        if (heldElsewhere || locked) return false;
        locked = true;
        ++locks;
        return true;
    }
    void unlock() override {
        locked = false;
        ++unlocks;
    }
    std::optional<std::string> closeReason(const PeerId& peer) const override {
        EXPECT_TRUE(locked) << "read without the lock";
        // An empty cached equals no peer, so nullopt means either that the peer isn't cached or
        // that its connection is still open.
        return cached == peer ? reason : std::nullopt;
    }
};

}  // namespace

TEST(Refusal, OnlyAConnectionClosedWithA403ReasonIsARefusal) {
    const PeerId peer = *PeerId::fromText(validKeyHex);
    const SyncError given = SyncError::failed("the stream finished early (0 bytes read)");
    const struct {
        const char* name;
        bool heldElsewhere;
        bool cached;  // else another peer's connection is the one cached
        std::optional<std::string> reason;
        SyncError expected;
    } cases[] = {
        {"lock busy", true, true, "closed by peer: not this account's device (code 403)", given},
        {"no connection to that peer", false, false, "closed by peer: not this account's device (code 403)", given},
        {"open", false, true, std::nullopt, given},
        {"refused", false, true, "closed by peer: not this account's device (code 403)", SyncError::notAllowed()},
        {"closed for another reason", false, true, "closed by peer: going away (code 0)", given},
        {"another cause holding 403", false, true, "timed out after 4031 ms", SyncError::notAllowed()},
    };
    for (const auto& c : cases) {
        FakeTable table;
        table.heldElsewhere = c.heldElsewhere;
        // The reason is still a 403 one in this case, so it passes only if the reason is looked up
        // by peer.
        table.cached = c.cached ? peer : PeerId(PeerId::Bytes{1});
        table.reason = c.reason;
        EXPECT_EQ(refusal_or(table, peer, given), c.expected) << c.name;
        EXPECT_EQ(table.locks, table.unlocks) << c.name;
        EXPECT_FALSE(table.locked) << c.name;
    }
}
