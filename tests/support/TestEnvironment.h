#pragma once
// Keeps tests away from the real home: HOME and every XDG folder point into one temporary folder.

#include <filesystem>
#include <string>

namespace harmolade::test {

// Called by the test mains before anything reads the environment.
void isolateUserFolders();

// The temporary home made by isolateUserFolders().
std::filesystem::path temporaryHome();

// A folder with committed test files.
std::filesystem::path fixturesDir();

// A fresh empty folder that is removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whole-file helpers for fixtures.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);

}  // namespace harmolade::test
