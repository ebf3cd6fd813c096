/*
 * Holds one process-wide hook in an atomic, loaded once per step so the pointer tested is the one
 * called.
 */
#include "core/StepHook.h"

#include <atomic>

namespace harmolade::steps {

namespace {

std::atomic<Hook> installed{nullptr};

}  // namespace

void setHook(Hook hook) { installed.store(hook); }

void reached(std::string_view step) {
    if (const Hook hook = installed.load()) hook(step);
}

}  // namespace harmolade::steps
