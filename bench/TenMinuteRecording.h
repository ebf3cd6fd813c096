#pragma once
// A 10-minute stereo mp3 (192 kbit/s: a tone and quiet noise) made with ffmpeg in the work folder,
// once per benchmark program; an empty path when ffmpeg could not make it.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/WorkFolder.h"

namespace harmolade::bench {

inline const std::filesystem::path& tenMinuteMp3() {
    static const std::filesystem::path mp3 = [] {
        const auto file = workFolder() / "ten-minutes.mp3";
        const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=220:duration=600' -f lavfi -i "
                                 "'anoisesrc=duration=600:amplitude=0.1' -filter_complex amix=inputs=2 -ac 2 -ar 44100 "
                                 "-c:a libmp3lame -b:a 192k '" + file.string() + "'";
        return std::system(make.c_str()) == 0 ? file : std::filesystem::path();
    }();
    return mp3;
}

}  // namespace harmolade::bench
