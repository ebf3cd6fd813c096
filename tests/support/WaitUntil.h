#pragma once
// Lets the calling thread's events (replies, queued calls, timers) run until a condition holds.

#include <chrono>
#include <functional>

namespace harmolade::test {

// True once `condition` holds; false when `timeout` passed first.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the events that are waiting now, and those they post, for about `duration`.
void spinEvents(std::chrono::milliseconds duration = std::chrono::milliseconds(50));

}  // namespace harmolade::test
