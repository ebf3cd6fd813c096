#pragma once
// A scratch folder for one benchmark program, removed when it exits. The application's cache and data
// folders point into it, so nothing reaches the real home.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace harmolade::bench {

inline const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "harmolade-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        ::setenv("XDG_CACHE_HOME", (std::filesystem::path(pattern) / "cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (std::filesystem::path(pattern) / "data").c_str(), 1);
        return std::filesystem::path(pattern);
    }();
    static const struct Cleanup {
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup;
    return folder;
}

}  // namespace harmolade::bench
