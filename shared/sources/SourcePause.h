#pragma once
// A pause on the calling thread's event loop that a stop ends at once.

#include <chrono>
#include <stop_token>

#include <QFuture>

namespace harmolade::sourcing {

// Gives true once `duration` has passed, or false as soon as `stop` is requested (from any thread).
// Call it on a thread with an event loop; the result arrives on that thread.
QFuture<bool> pause(std::chrono::milliseconds duration, std::stop_token stop);

}  // namespace harmolade::sourcing
