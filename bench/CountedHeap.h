#pragma once
// Peak heap use of one piece of work, counted through the global allocation functions that
// CountedHeap.cpp replaces in every benchmark linking it.

#include <cstddef>

namespace harmolade::bench {

// Measures from construction: peakBytes() is the most the heap grew above its size then.
class HeapPeak {
public:
    HeapPeak();
    std::size_t peakBytes() const;

private:
    std::size_t start_;
};

}  // namespace harmolade::bench
