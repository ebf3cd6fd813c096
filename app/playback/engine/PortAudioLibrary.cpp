#include "app/playback/engine/PortAudioLibrary.h"

#include "app/playback/engine/JackServer.h"

namespace harmolade::audio {

PaError initializePortAudio() {
    PaError error = paNoError;
    withJackHiddenFromPortAudio([&error] { error = Pa_Initialize(); });
    return error;
}

void terminatePortAudio() { Pa_Terminate(); }

}  // namespace harmolade::audio
