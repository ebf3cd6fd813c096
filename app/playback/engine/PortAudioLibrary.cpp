/*
 * Keeps starts and ends of PortAudio paired, with the start's result carried out of the wrapper
 * through a captured variable.
 */
#include "app/playback/engine/PortAudioLibrary.h"

#include "app/playback/engine/JackServer.h"

namespace harmolade::audio {

PaError initializePortAudio() {
    PaError error = paNoError;
    withJackHiddenFromPortAudio([&error] { error = Pa_Initialize(); });
    return error;
}

void terminatePortAudio() { Pa_Terminate(); }

bool portAudioHasOutputDevice() {
    // A failed start must not be matched by a terminate.
    if (initializePortAudio() != paNoError) return false;
    const bool found = Pa_GetDefaultOutputDevice() != paNoDevice;
    terminatePortAudio();
    return found;
}

}  // namespace harmolade::audio
