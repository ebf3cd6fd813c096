#pragma once
// Tests that need an outside program (dbus-daemon, gnome-keyring, …) may skip without it on a
// developer's machine. In CI, where setup installs every tool, a missing one is a failure: a skipped
// check must not pass there as green.

#include <gtest/gtest.h>

namespace harmolade::test {

// Whether the CI variable is set to anything but "", "0" or "false" (the rule tests/shared/run_with_keyring.sh
// follows too).
bool inContinuousIntegration();

}  // namespace harmolade::test

// Skips the current test, or fails it in CI. Use where GTEST_SKIP() would go.
#define HARMOLADE_SKIP_WITHOUT_TOOL(why)                                           \
    do {                                                                           \
        if (::harmolade::test::inContinuousIntegration()) {                        \
            FAIL() << (why) << " (CI is set: there this test must run, not skip)"; \
        }                                                                          \
        GTEST_SKIP() << (why);                                                     \
    } while (false)
