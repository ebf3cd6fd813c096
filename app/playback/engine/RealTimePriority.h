#pragma once
// Real-time scheduling for the threads that keep playback going, where the system grants it (a user
// with a real-time limit, as audio users have, or the capability). Elsewhere they keep their ordinary
// scheduling, and the application's long work runs below it.

namespace harmolade::audio {

// The render thread's priority, and the stem reader's just under it.
inline constexpr int kRenderPriority = 40;
inline constexpr int kReaderPriority = 30;

// Gives the calling thread first-in-first-out real-time scheduling at `priority` (or at the highest
// the user's limit allows, when that is lower), unless it already runs real-time (a JACK server that
// runs real-time gives its clients' threads their priority). Returns the real-time priority the thread
// runs at; 0 when refused: the thread keeps its scheduling.
int takeRealTimePriority(int priority);

// The calling thread's real-time priority, lowered to at most `priority` (at least 1) when it runs
// real-time above that; returns what it runs at, 0 when not real-time.
int keepRealTimePriorityAtMost(int priority);

}  // namespace harmolade::audio
