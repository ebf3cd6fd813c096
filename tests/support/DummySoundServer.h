#pragma once
// A JACK server with its dummy driver (no sound card needed) under a name of its own, which the
// application's audio output reaches through JACK_DEFAULT_SERVER. Stopped by its process id.
// With no ALSA device (a test machine), PortAudio's default output is then this server.

#include <QProcess>
#include <QString>

namespace harmolade::test {

class DummySoundServer {
public:
    explicit DummySoundServer(int sampleRate);
    ~DummySoundServer();
    DummySoundServer(const DummySoundServer&) = delete;
    DummySoundServer& operator=(const DummySoundServer&) = delete;

    bool running() const { return running_; }
    QString output();

private:
    QString name_;
    QProcess server_;
    bool running_ = false;
};

}  // namespace harmolade::test
