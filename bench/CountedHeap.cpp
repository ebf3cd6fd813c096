/*
 * Replaces the global operator new and delete so that two process-wide atomics follow the live
 * heap size and its peak, each block counted at its usable size, not the size asked for. A
 * HeapPeak sets the shared peak back to the present size and peakBytes() reports the climb since,
 * so building a second one restarts the first one's measurement.
 */
#include "CountedHeap.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<std::size_t> gHeapNow{0};
std::atomic<std::size_t> gHeapPeak{0};

void* counted(void* p) {
    if (!p) throw std::bad_alloc();
    const std::size_t now = gHeapNow += malloc_usable_size(p);
    std::size_t peak = gHeapPeak.load();
    // A failed exchange reloads peak, so the loop ends once another thread has stored a value at
    // least as high.
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {}
    return p;
}

void uncounted(void* p) {
    if (!p) return;
    // The size has to be read while the block is still allocated.
    gHeapNow -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

namespace harmolade::bench {

HeapPeak::HeapPeak() : start_(gHeapNow.load()) { gHeapPeak = start_; }

std::size_t HeapPeak::peakBytes() const { return gHeapPeak.load() - start_; }

}  // namespace harmolade::bench

void* operator new(std::size_t n) { return counted(std::malloc(std::max<std::size_t>(n, 1))); }
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    const auto alignment = static_cast<std::size_t>(a);
    // Rounds the size up to a multiple of the alignment, a power of two: 100 bytes at 64 give 163
    // & ~63 = 128.
    return counted(std::aligned_alloc(alignment, (std::max<std::size_t>(n, 1) + alignment - 1) & ~(alignment - 1)));
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
