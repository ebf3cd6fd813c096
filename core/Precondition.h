#pragma once
// Programming errors (wrong sizes, values outside their range) stop the program in every build type,
// unlike assert, which release builds drop.

#include <cstdio>
#include <cstdlib>

#define HARMOLADE_PRECONDITION(condition)                                                              \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "%s:%d: precondition failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                              \
        }                                                                                              \
    } while (false)
