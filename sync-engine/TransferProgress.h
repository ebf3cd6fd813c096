#pragma once
// How far a song fetch has come. Called on an engine worker thread, once when the transfer starts and
// then after every piece written; it must return quickly.

#include <cstdint>

namespace harmolade::engine {

class TransferProgress {
public:
    virtual ~TransferProgress() = default;

    // `received`: bytes of the file present so far, a resumed part included; `total`: the file's size.
    virtual void on_progress(std::uint64_t received, std::uint64_t total) = 0;
};

}  // namespace harmolade::engine
