#pragma once
// A chart service for tests: answers sentKey() for whichever account the test says is signed in,
// records every look-up and upload, and lets the test decide when and how each one answers.
//
//     RecordingVideoCharts charts;
//     charts.signedIn = "8F4A5C1E-…";
//     charts.chart = someAnalysis;          // what look-ups find (nothing by default)
//     charts.holdUploads = true;            // uploads stay pending until finishUploads()

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>
#include <QPromise>

#include "app/shell/VideoCharts.h"

namespace harmolade::test {

class RecordingVideoCharts final : public VideoCharts {
public:
    struct Call {
        std::string what;  // "shareVideo <id>", "shareSong <title>", "lookup <id>"
        std::optional<double> duration;
        std::optional<SongAnalysis> chart;
    };

    std::optional<std::string> signedIn;  // the account id sentKey() answers for
    std::optional<SongAnalysis> chart;    // what a look-up finds
    bool holdLookups = false;
    bool holdUploads = false;

    mutable std::vector<std::string> keysAsked;
    std::vector<Call> calls;

    std::optional<std::string> sentKey(const std::string& key) const override {
        keysAsked.push_back(key);
        if (!signedIn) return std::nullopt;
        return *signedIn + "#" + key;
    }

    QFuture<std::optional<SongAnalysis>> lookup(const std::string& videoID, const Song& song) override {
        calls.push_back({"lookup " + videoID, song.videoDuration, std::nullopt});
        auto promise = std::make_shared<QPromise<std::optional<SongAnalysis>>>();
        auto future = promise->future();
        promise->start();
        if (holdLookups) {
            pendingLookups.push_back(promise);
        } else {
            promise->addResult(chart);
            promise->finish();
        }
        return future;
    }

    QFuture<void> shareVideo(const std::string& videoID, const SongAnalysis& analysis, double duration) override {
        calls.push_back({"shareVideo " + videoID, duration, analysis});
        return upload();
    }

    QFuture<void> shareSong(const Song& song, const SongAnalysis& analysis, double duration) override {
        calls.push_back({"shareSong " + song.title, duration, analysis});
        return upload();
    }

    // Answers the held look-ups with `chart`, and finishes the held uploads.
    void finishLookups() {
        for (auto& promise : pendingLookups) {
            promise->addResult(chart);
            promise->finish();
        }
        pendingLookups.clear();
    }
    void finishUploads() {
        for (auto& promise : pendingUploads) promise->finish();
        pendingUploads.clear();
    }

    std::vector<std::string> callNames() const {
        std::vector<std::string> names;
        for (const auto& call : calls) names.push_back(call.what);
        return names;
    }

private:
    QFuture<void> upload() {
        auto promise = std::make_shared<QPromise<void>>();
        auto future = promise->future();
        promise->start();
        if (holdUploads)
            pendingUploads.push_back(promise);
        else
            promise->finish();
        return future;
    }

    std::vector<std::shared_ptr<QPromise<std::optional<SongAnalysis>>>> pendingLookups;
    std::vector<std::shared_ptr<QPromise<void>>> pendingUploads;
};

}  // namespace harmolade::test
