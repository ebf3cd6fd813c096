#pragma once
// A small JACK client for tests: one output port playing a sine, connected to the ports a test names
// (a server's capture side is silent with the dummy driver, and JACK sums what reaches an input).

#include <atomic>
#include <chrono>
#include <string>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace harmolade::test {

class JackToneClient {
public:
    // Connects to the server named by JACK_DEFAULT_SERVER; ok() tells whether it did.
    JackToneClient(double frequency, float amplitude = 0.3F);
    ~JackToneClient();
    JackToneClient(const JackToneClient&) = delete;
    JackToneClient& operator=(const JackToneClient&) = delete;

    bool ok() const { return client_ != nullptr; }
    // Connects the tone to the first port whose full name matches `pattern` (a regular expression),
    // retrying every 50 ms until it exists or `timeout` passes.
    bool connectTo(const std::string& pattern, std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    static int process(unsigned frames, void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    double step_ = 0;
    double phase_ = 0;
    float amplitude_;
    std::atomic<bool> serverGone_{false};
};

}  // namespace harmolade::test
