#pragma once
// How far one song fetch has come, thinned out for the interface: the engine reports every chunk it
// receives, but only a rise of at least a hundredth (and always the very end) is passed on, so a song
// costs the main thread about a hundred updates however large it is.
//
// The engine calls onProgress from the one task that runs the transfer, so calls never overlap and
// `last` needs no lock; `report` runs on that engine thread and must hand the value on.

#include <cstdint>
#include <functional>

#include "sync-bridge/Callbacks.h"

namespace harmolade {

class Progress final : public sync::TransferProgress {
public:
    using Report = std::function<void(double fraction)>;

    explicit Progress(Report report) : report_(std::move(report)) {}

    void onProgress(std::uint64_t received, std::uint64_t total) override;

    double last() const { return last_; }

private:
    const Report report_;
    double last_ = 0;  // the fraction last reported
};

}  // namespace harmolade
