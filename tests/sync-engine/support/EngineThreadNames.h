#pragma once
// The names of this process's threads as the kernel shows them (/proc/self/task/*/comm).

#include <string>
#include <vector>

namespace harmolade::engine::test {

std::vector<std::string> threadNames();  // the main thread's name first
int countThreadsNamed(const std::string& name);

}  // namespace harmolade::engine::test
