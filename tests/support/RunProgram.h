#pragma once
// Runs an outside program (found on PATH, no shell) to its end, for tests that make their audio with
// one. Its standard output is discarded.

#include <string>
#include <vector>

namespace harmolade::test {

// Throws std::runtime_error when the program cannot be started or does not exit with 0.
void runProgram(const std::vector<std::string>& arguments);

}  // namespace harmolade::test
