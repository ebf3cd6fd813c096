/*
 * Turns byte counts into a fraction and reports it; a total of 0 reports nothing, avoiding a
 * division by zero.
 */
#include "app/sync/Progress.h"

namespace harmolade {

void Progress::onProgress(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return;
    const double fraction = double(received) / double(total);
    if (fraction != 1.0 && fraction - last_ < 0.01) return;
    last_ = fraction;
    report_(fraction);
}

}  // namespace harmolade
