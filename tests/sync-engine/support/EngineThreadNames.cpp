/*
 * Takes snapshots of this process's threads from /proc, counts them by name, and compares one
 * snapshot with an earlier one to find newcomers.
 */
#include "tests/sync-engine/support/EngineThreadNames.h"

#include <filesystem>
#include <fstream>

namespace harmolade::engine::test {

std::map<int, std::string> threadNames() {
    std::map<int, std::string> names;
    std::error_code ignored;  // a thread may end while the folder is read
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread that has ended by now gives no line and is left out of the map.
        if (std::getline(comm, name)) names[std::stoi(task.path().filename().string())] = name;
    }
    return names;
}

int countThreadsNamed(const std::string& name) {
    int count = 0;
    for (const auto& [id, threadName] : threadNames()) count += threadName == name ? 1 : 0;
    return count;
}

std::map<int, std::string> threadsStartedSince(const std::map<int, std::string>& before) {
    std::map<int, std::string> started;
    // Compared by id, so a new thread whose name already occurs in `before` is still reported.
    for (const auto& [id, name] : threadNames())
        if (!before.contains(id)) started[id] = name;
    return started;
}

}  // namespace harmolade::engine::test
