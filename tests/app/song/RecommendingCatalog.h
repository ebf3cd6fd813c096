/*
 * Answers from memory with futures that are already finished, so a caller never waits on a
 * network. Reports and posts are dropped, and the list of suggestions is empty.
 */
#pragma once
// A catalogue that recommends one tab page, at once, for every song.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>

#include "app/shell/Catalog.h"

namespace harmolade::test {

class RecommendingCatalog final : public Catalog {
public:
    explicit RecommendingCatalog(RecommendedTab tab) : tab_(std::move(tab)) {}

    void postJson(const std::string&, const json::OrderedJson&) override {}
    void reportRecording(const Song&, const std::map<std::string, std::filesystem::path>&, std::optional<double>) override {}
    QFuture<std::vector<Suggestion>> suggestions() override { return QtFuture::makeReadyFuture(std::vector<Suggestion>{}); }
    // The song is ignored: each call wraps a fresh copy of the stored tab, never an empty
    // optional.
    QFuture<std::optional<RecommendedTab>> recommendedTab(const Song&) override {
        return QtFuture::makeReadyFuture(std::optional<RecommendedTab>(tab_));
    }

private:
    RecommendedTab tab_;
};

}  // namespace harmolade::test
