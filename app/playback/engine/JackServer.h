#pragma once
// Reaching a JACK server through libjack itself, never through PortAudio: Debian's PortAudio can
// neither stop nor close a stream, nor even terminate, once its JACK server has died. Clients are
// opened without starting a server, and closed on the audio control thread (a dead server's client
// closes there; the main thread never waits on it).

#include <atomic>
#include <functional>
#include <memory>
#include <string>

typedef struct _jack_client jack_client_t;

namespace harmolade::audio {

// The application's name for its JACK clients; the server adds a number when it is taken.
inline constexpr const char* kJackClientName = "harmolade";

// A client of the running server, or null when none answers (fails within milliseconds, or after the
// control thread's bound when libjack itself is stuck).
jack_client_t* openJackClient(const std::string& name, std::string* failure = nullptr);

// Closes `client` on the audio control thread; returns at once. `keep` (what the client's callbacks
// reach) lives until then. A client whose server has died is left open for good, with what it
// reaches: libjack crashes closing it once another client of the process has seen the server go.
void closeJackClientLater(jack_client_t* client, std::shared_ptr<const std::atomic<bool>> serverGone = nullptr,
                          std::shared_ptr<void> keep = nullptr);

// Runs `work` (PortAudio's initialization) while no JACK server can be reached, so that PortAudio
// leaves its JACK host API out: JACK is played through libjack above.
void withJackHiddenFromPortAudio(const std::function<void()>& work);

}  // namespace harmolade::audio
