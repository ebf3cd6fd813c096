/*
 * Reads the CI variable; the comparison is exact, so "False" or "no" still count as CI.
 */
#include "tests/support/OutsideTools.h"

#include <cstdlib>
#include <string_view>

namespace harmolade::test {

bool inContinuousIntegration() {
    const char* value = std::getenv("CI");
    if (!value) return false;
    const std::string_view ci(value);
    return !ci.empty() && ci != "0" && ci != "false";
}

}  // namespace harmolade::test
