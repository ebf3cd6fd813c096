#pragma once
// Whether an audio file's own structure shows that it was cut short: a cut that the decoder cannot
// see, because it takes the frames that are there for the whole recording and the container states
// no length to compare with (or one it only estimated from what is there).
//
//   WAV: the data chunk states more bytes than the file holds.
//   Ogg: the file does not end with the complete last page of its stream (the page marked as the
//        end), or a page runs past the file's end.
//   MP3: the last frame runs past the end of the file (an ID3v1 or APE tag at the end aside), or
//        the file holds fewer frames than its Xing/Info header counts.
//
// Every other file, and one whose structure cannot be followed to its end (junk between frames, a
// free-format bit rate), is not judged here: the strict decode judges it.

#include <filesystem>

namespace harmolade {

bool isCutAudioFile(const std::filesystem::path& file);

}  // namespace harmolade
