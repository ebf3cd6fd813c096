#pragma once
// Application objects handed to the engine as numbers. Handles start at 1 and grow by 2, so they are
// odd (the engine's own handles are even) and never reused; the map keeps each object alive until its
// handle is removed. The lock is held for one map operation only, never while an object runs.

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "sync-bridge/BridgeErrors.h"

namespace harmolade::sync {

template <class T>
class HandleMap {
public:
    uint64_t insert(T object) {
        std::lock_guard lock(lock_);
        return insertLocked(std::move(object));
    }

    BridgeResult<T> get(uint64_t handle) const {
        std::lock_guard lock(lock_);
        const auto found = map_.find(handle);
        if (found == map_.end()) return stale();
        return found->second;
    }

    BridgeResult<T> remove(uint64_t handle) {
        std::lock_guard lock(lock_);
        const auto found = map_.find(handle);
        if (found == map_.end()) return stale();
        T object = std::move(found->second);
        map_.erase(found);
        return object;
    }

    // A new handle for the object under `handle`.
    BridgeResult<uint64_t> clone(uint64_t handle) {
        std::lock_guard lock(lock_);
        const auto found = map_.find(handle);
        if (found == map_.end()) return stale();
        T object = found->second;
        return insertLocked(std::move(object));
    }

    size_t size() const {
        std::lock_guard lock(lock_);
        return map_.size();
    }

private:
    static BridgeInternalError stale() {
        return BridgeInternalError::of(BridgeInternalError::Case::unexpectedStaleHandle);
    }

    uint64_t insertLocked(T object) {
        const uint64_t handle = currentHandle_;
        currentHandle_ += 2;
        map_.emplace(handle, std::move(object));
        return handle;
    }

    mutable std::mutex lock_;
    std::unordered_map<uint64_t, T> map_;
    uint64_t currentHandle_ = 1;
};

}  // namespace harmolade::sync
