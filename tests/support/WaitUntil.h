#pragma once
// Lets the calling thread's events (replies, queued calls, timers) run until a condition holds.

#include <chrono>
#include <functional>

namespace harmolade::test {

// True once `condition` holds; false when `timeout` passed first. The default is generous: a
// condition that holds returns at once, and a loaded two-core machine can be slow to get there.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs the events that are waiting now, and those they post, for about `duration`.
void spinEvents(std::chrono::milliseconds duration = std::chrono::milliseconds(50));

}  // namespace harmolade::test
