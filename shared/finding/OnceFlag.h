#pragma once
// Decides which of two racing tasks delivers: whoever takes the lock and finds it unclaimed claims it
// and delivers; whoever finds it claimed does nothing. Share it between them.

#include <mutex>

namespace harmolade {

struct OnceFlag {
    std::mutex lock;
    bool claimed = false;
};

}  // namespace harmolade
