#pragma once
// The application's own callback objects, named by odd handles, as the engine's SongProvider and
// TransferProgress: every method goes through the registered table, and the table's free is called
// with the handle exactly once, when the wrapper ends (on whichever thread lets go of it last).
//
// Every outcome of a table call is checked. A call that cannot be made (no table), a status of code 1
// or another non-zero code, or an out value that cannot be read throws std::runtime_error with the
// failure's text; the engine task that made the call stops with it. Such a failure is a programming
// error of the application, so no value is made up in its place.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sync-engine/SongEntry.h"
#include "sync-engine/SongProvider.h"
#include "sync-engine/TransferProgress.h"

namespace harmolade::engine::bridge {

inline constexpr char CALLBACK_UNEXPECTED_ERROR[] = "Callback interface method returned unexpected error";
inline constexpr char CALLBACK_FAILURE[] = "Callback interface failure: ";

class ForeignSongProvider final : public SongProvider {
public:
    explicit ForeignSongProvider(std::uint64_t handle) : handle_(handle) {}
    ~ForeignSongProvider() override;
    ForeignSongProvider(const ForeignSongProvider&) = delete;
    ForeignSongProvider& operator=(const ForeignSongProvider&) = delete;

    std::vector<SongEntry> catalog() override;
    std::optional<std::string> song_file(const std::string& song_id) override;
    bool is_allowed(const std::string& peer) override;
    void log(const std::string& line) override;

private:
    std::uint64_t handle_;
};

class ForeignTransferProgress final : public TransferProgress {
public:
    explicit ForeignTransferProgress(std::uint64_t handle) : handle_(handle) {}
    ~ForeignTransferProgress() override;
    ForeignTransferProgress(const ForeignTransferProgress&) = delete;
    ForeignTransferProgress& operator=(const ForeignTransferProgress&) = delete;

    void on_progress(std::uint64_t received, std::uint64_t total) override;

private:
    std::uint64_t handle_;
};

}  // namespace harmolade::engine::bridge
