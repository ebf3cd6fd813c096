#pragma once
// Some facts about the engine hold only in a process where it has not been used yet (nothing builds the
// runtime early; its first task is number 1). EXPECT_IN_FRESH_PROCESS runs a check in a newly started
// copy of the test program (Google Test's "threadsafe" death-test style) and fails with the check's
// report unless the check returns an empty text. Put nothing that touches the engine before it in the
// test: the copy runs the test's body up to this point.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace harmolade::engine::test {

[[noreturn]] inline void endFreshProcess(const std::string& failures) {
    if (!failures.empty()) std::fputs(failures.c_str(), stderr);
    std::fflush(stderr);
    std::exit(failures.empty() ? 0 : 1);
}

}  // namespace harmolade::engine::test

#define EXPECT_IN_FRESH_PROCESS(...)                                                                  \
    do {                                                                                                \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                 \
        EXPECT_EXIT(::harmolade::engine::test::endFreshProcess((__VA_ARGS__)()), ::testing::ExitedWithCode(0), \
                    "");                                                                                \
    } while (false)
