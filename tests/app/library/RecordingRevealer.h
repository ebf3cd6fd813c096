#pragma once
// A file revealer that keeps what it was asked to show.

#include <filesystem>
#include <vector>

#include "app/library/FileRevealer.h"

namespace harmolade::test {

class RecordingRevealer final : public FileRevealer {
public:
    void reveal(const std::filesystem::path& item, std::function<void()> cannotShow) override {
        revealed.push_back(item);
        if (failing && cannotShow) cannotShow();
    }
    std::vector<std::filesystem::path> revealed;
    bool failing = false;  // as on a computer with no file manager
};

}  // namespace harmolade::test
