#pragma once
// One bar of the tab as the notation page reports it: its span in tab time and its bar number.

namespace harmolade {

struct PlayedBar {
    double start = 0;  // tab time, seconds
    double end = 0;    // tab time, seconds
    int bar = 0;       // bar number, from 0

    bool operator==(const PlayedBar&) const = default;
};

}  // namespace harmolade
