#pragma once
// The application's side of the callback interfaces as the tests play it: one C table per interface,
// objects named by odd handles, each method answering as its test says, and every call recorded in
// order ("catalog", "song_file S", "is_allowed <peer>", "log <line>", "on_progress 3/10", "free").
// A call on a handle that is unknown or already freed is recorded as a fault.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sync-engine/SongEntry.h"

namespace harmolade::engine::test {

// What a method answers: status code 0 and the out bytes as the application writes them (catalog,
// song_file: the out buffer; is_allowed: the out byte, first of `out`), or another code and a message
// for errorBuf.
struct CallbackAnswer {
    std::int8_t code = 0;
    std::string message;
    std::vector<std::uint8_t> out;
};

// Set its answers before the engine gets its handle; they are then called from any thread.
struct TestProvider {
    std::function<CallbackAnswer()> catalog = [] { return CallbackAnswer{0, {}, {0, 0, 0, 0}}; };
    std::function<CallbackAnswer(const std::string& songId)> songFile = [](const std::string&) {
        return CallbackAnswer{0, {}, {0}};
    };
    std::function<CallbackAnswer(const std::string& peer)> isAllowed = [](const std::string&) {
        return CallbackAnswer{0, {}, {1}};
    };
    std::function<CallbackAnswer(const std::string& line)> log = [](const std::string&) { return CallbackAnswer{}; };
};

struct TestProgress {
    std::function<CallbackAnswer(std::uint64_t received, std::uint64_t total)> onProgress =
        [](std::uint64_t, std::uint64_t) { return CallbackAnswer{}; };
};

namespace callbacks {

// Registers both tables with the engine (again is harmless: the same tables).
void registerTables();

// A new odd handle for the object.
std::uint64_t add(std::shared_ptr<TestProvider> provider);
std::uint64_t add(std::shared_ptr<TestProgress> progress);

std::vector<std::string> callsOf(std::uint64_t handle);
int freesOf(std::uint64_t handle);
// Calls made on unknown or freed handles.
std::vector<std::string> faults();

// The out bytes of a catalog and of a song_file answer.
std::vector<std::uint8_t> catalogBytes(const std::vector<SongEntry>& entries);
std::vector<std::uint8_t> songFileBytes(const std::optional<std::string>& path);

}  // namespace callbacks

}  // namespace harmolade::engine::test
