#pragma once
// PortAudio's start and end, for the audio control thread only. Its JACK host API is always left
// out: JACK is played through libjack, because Debian's PortAudio can neither close a JACK stream nor
// terminate once that server has died. Each user initializes and terminates for itself, so a device
// plugged in since is found once nobody holds the library.

#include <portaudio.h>

namespace harmolade::audio {

PaError initializePortAudio();
void terminatePortAudio();
// Whether PortAudio finds a default output device now (starts and ends the library).
bool portAudioHasOutputDevice();

}  // namespace harmolade::audio
