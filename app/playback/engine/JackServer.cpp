#include "app/playback/engine/JackServer.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include <jack/jack.h>

#include "app/playback/engine/AudioControlThread.h"

namespace harmolade::audio {

namespace {

// Guards the environment variable that names the server against a client opened meanwhile.
std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

// libjack prints every failed connection attempt; a missing server is an ordinary answer here.
void quietJack(const char*) {}

void silenceJackOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(&quietJack);
        jack_set_info_function(&quietJack);
    });
}

}  // namespace

jack_client_t* openJackClient(const std::string& name, std::string* failure) {
    // Opened on the control thread, where clients are closed: libjack serializes both on one lock of
    // its own, and a close can hang for good there (when a server shuts down as the client closes,
    // libjack's thread may end holding a lock the close needs). The caller then waits no longer than
    // the control thread's bound, and JACK is left alone for the rest of the process.
    struct Opened {
        jack_client_t* client = nullptr;
        jack_status_t status{};
    };
    const auto opened = AudioControlThread::shared().call<Opened>([name] {
        silenceJackOnce();
        std::lock_guard lock(environmentMutex());
        Opened result;
        result.client = jack_client_open(name.c_str(), JackNoStartServer, &result.status);
        return result;
    });
    if (!opened) {
        if (failure) *failure = "The JACK server doesn't answer";
        return nullptr;
    }
    if (!opened->client && failure)
        *failure = "No JACK server answers (status " + std::to_string(static_cast<int>(opened->status)) + ")";
    return opened->client;
}

void closeJackClientLater(jack_client_t* client, std::shared_ptr<const std::atomic<bool>> serverGone,
                          std::shared_ptr<void> keep) {
    if (!client) return;
    AudioControlThread::shared().post([client, serverGone = std::move(serverGone), keep = std::move(keep)]() mutable {
        if (serverGone && serverGone->load()) {
            new std::shared_ptr<void>(std::move(keep));  // left for good, as its client
            return;
        }
        jack_client_close(client);  // deactivates first
    });
}

void withJackHiddenFromPortAudio(const std::function<void()>& work) {
    silenceJackOnce();
    std::lock_guard lock(environmentMutex());
    constexpr const char* kVariable = "JACK_DEFAULT_SERVER";
    std::optional<std::string> before;
    if (const char* value = std::getenv(kVariable)) before = value;
    // A name no server has: PortAudio's JACK client then fails to connect, and its host API is left out.
    ::setenv(kVariable, "harmolade-no-server-for-portaudio", 1);
    work();
    if (before)
        ::setenv(kVariable, before->c_str(), 1);
    else
        ::unsetenv(kVariable);
}

}  // namespace harmolade::audio
