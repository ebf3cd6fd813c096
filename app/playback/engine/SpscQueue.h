#pragma once
// A bounded lock-free queue for one producer thread and one consumer thread.
// Neither side allocates or blocks, so the audio render thread can be either end.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>

namespace harmolade::audio {

template <class T>
class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied by value across threads");

public:
    explicit SpscQueue(std::size_t capacity) : capacity_(capacity), items_(std::make_unique<T[]>(capacity)) {}

    // Producer side. False when full; the item is not queued.
    bool push(const T& item) {
        const auto write = write_.load(std::memory_order_relaxed);
        if (write - read_.load(std::memory_order_acquire) >= capacity_) return false;
        items_[write % capacity_] = item;
        write_.store(write + 1, std::memory_order_release);
        return true;
    }

    // Consumer side.
    std::optional<T> pop() {
        const auto read = read_.load(std::memory_order_relaxed);
        if (read == write_.load(std::memory_order_acquire)) return std::nullopt;
        T item = items_[read % capacity_];
        read_.store(read + 1, std::memory_order_release);
        return item;
    }

private:
    const std::size_t capacity_;
    std::unique_ptr<T[]> items_;
    std::atomic<std::size_t> write_{0};
    std::atomic<std::size_t> read_{0};
};

}  // namespace harmolade::audio
