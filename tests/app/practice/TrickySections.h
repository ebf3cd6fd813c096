#pragma once
// A tricky section as the practice tests write one: marked at a fixed date.

#include <optional>
#include <string>

#include "shared/TrickySection.h"

namespace harmolade::test {

inline TrickySection section(int first, int last, std::optional<Date> resolvedAt = std::nullopt, int loops = 0,
                             std::optional<float> bestRate = std::nullopt, std::optional<std::string> name = std::nullopt) {
    return TrickySection{Uuid::random(), first, last, std::move(name), Date{100}, resolvedAt, loops, bestRate};
}

}  // namespace harmolade::test
