#pragma once
// Named steps inside commits that touch several files (a song-file update, a song-file export), where
// a test can stop the process to see what a crash at exactly that step leaves behind. Without a hook
// (the application never sets one) reaching a step costs one atomic load.

#include <string_view>

namespace harmolade::steps {

using Hook = void (*)(std::string_view step);

// Called at every named step from then on, on whichever thread reaches it; nullptr: none.
void setHook(Hook hook);

void reached(std::string_view step);

}  // namespace harmolade::steps
