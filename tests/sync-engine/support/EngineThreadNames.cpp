#include "tests/sync-engine/support/EngineThreadNames.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace harmolade::engine::test {

std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    const std::string mainThread = std::to_string(getpid());
    std::error_code ignored;  // a thread may end while the folder is read
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name)) continue;
        if (task.path().filename() == mainThread) names.insert(names.begin(), name);
        else names.push_back(name);
    }
    return names;
}

int countThreadsNamed(const std::string& name) {
    const auto names = threadNames();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

}  // namespace harmolade::engine::test
