#pragma once
// A file revealer that keeps what it was asked to show.

#include <filesystem>
#include <vector>

#include "app/library/FileRevealer.h"

namespace harmolade::test {

class RecordingRevealer final : public FileRevealer {
public:
    void reveal(const std::filesystem::path& item) override { revealed.push_back(item); }
    std::vector<std::filesystem::path> revealed;
};

}  // namespace harmolade::test
