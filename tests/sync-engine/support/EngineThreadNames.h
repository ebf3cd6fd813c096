#pragma once
// This process's threads as the kernel shows them (/proc/self/task/*/comm).

#include <map>
#include <string>

namespace harmolade::engine::test {

std::map<int, std::string> threadNames();  // by thread id
int countThreadsNamed(const std::string& name);

// The names of the threads that exist now and did not in `before`.
std::map<int, std::string> threadsStartedSince(const std::map<int, std::string>& before);

}  // namespace harmolade::engine::test
