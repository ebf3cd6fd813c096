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
// runs real-time gives its clients' threads their priority). False when refused: the thread keeps its
// scheduling.
bool takeRealTimePriority(int priority);

}  // namespace harmolade::audio
