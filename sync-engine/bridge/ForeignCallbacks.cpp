/*
 * Carries the engine's calls on an application-owned object out through the registered function
 * tables and turns each reply into an engine value or an exception. A call finds its table and
 * function, starts from a success status, passes the handle with its arguments, then checks the
 * status before using any answer. Ownership of buffers crosses with them: arguments go to the
 * application, while answers and error texts are taken over here and released. The destructors
 * tell the application that its handle is finished with.
 */
#include "sync-engine/bridge/ForeignCallbacks.h"

#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "sync-engine/bridge/CallFailure.h"
#include "sync-engine/bridge/CallbackTables.h"
#include "sync-engine/bridge/OwnedBuffer.h"
#include "sync-engine/bridge/Values.h"

namespace harmolade::engine::bridge {

namespace {

[[noreturn]] void fail(std::string_view reason) {
    throw std::runtime_error(std::string(CALLBACK_FAILURE) + std::string(reason));
}

// A table, or nullptr; `what` names it for the failure.
template <class Table>
const Table& registered(const Table* table, std::string_view what) {
    if (table == nullptr)
        throw std::runtime_error(std::string("the ") + std::string(what) +
                                 " callback table was not set: the application registers it before starting a node");
    return *table;
}

template <class Function>
Function present(Function function, std::string_view what) {
    if (function == nullptr) throw std::runtime_error("the callback table has no " + std::string(what) + " function");
    return function;
}

const SongProviderCallbacks& providers() { return registered(songProviderTable(), "SongProvider"); }
const TransferProgressCallbacks& progresses() { return registered(transferProgressTable(), "TransferProgress"); }

// Success with an empty error buffer is the starting state, so a callback that leaves the status
// untouched counts as having succeeded.
BridgeCallStatus freshStatus() { return BridgeCallStatus{CALL_SUCCESS, zeroBuffer()}; }

// Throws unless the method reported success. The status's errorBuf is taken over whatever the code.
void checkOutcome(BridgeCallStatus& status) {
    const std::int8_t code = status.code;
    OwnedBuffer message;
    try {
        // Taken over before the code is judged, so the memory is freed even for success and
        // CALL_ERROR, where the text is not used.
        message = OwnedBuffer::adopt(status.errorBuf);
    } catch (const BrokenBufferRule& broken) {
        // A broken error buffer matters only where its text would have been shown; for success and
        // CALL_ERROR the code alone settles the outcome.
        if (code != CALL_SUCCESS && code != CALL_ERROR) fail(broken.what());
    }
    if (code == CALL_SUCCESS) return;
    if (code == CALL_ERROR) throw std::runtime_error(CALLBACK_UNEXPECTED_ERROR);
    fail(liftString(std::move(message)));
}

// The out buffer of a call, read as one T. It is taken over before the status is looked at, so that an
// answer left behind by a failed call is released too.
template <class T>
T readAnswer(BridgeBuffer out, BridgeCallStatus& status) {
    std::optional<OwnedBuffer> answer;
    try {
        answer = OwnedBuffer::adopt(out);
    } catch (const BrokenBufferRule& broken) {
        // A reported failure wins over a broken out buffer: checkOutcome throws first, and the
        // broken rule is named only when the status says success.
        checkOutcome(status);
        fail(broken.what());
    }
    checkOutcome(status);
    try {
        return lift<T>(std::move(*answer));
    } catch (const BridgeReadError& unreadable) {
        fail(unreadable.what());
    }
}

// A string argument: a new buffer that the application owns from the call on.
BridgeBuffer argument(const std::string& text) { return lowerString(text).release(); }

}  // namespace

// Reads the table directly rather than through providers(), which throws when none is registered;
// an exception leaving a destructor would end the program.
ForeignSongProvider::~ForeignSongProvider() {
    const SongProviderCallbacks* table = songProviderTable();
    if (table != nullptr && table->free != nullptr) table->free(handle_);
}

std::vector<SongEntry> ForeignSongProvider::catalog() {
    const auto call = present(providers().catalog, "catalog");
    BridgeBuffer out = zeroBuffer();
    BridgeCallStatus status = freshStatus();
    call(handle_, &out, &status);
    return readAnswer<std::vector<SongEntry>>(out, status);
}

std::optional<std::string> ForeignSongProvider::song_file(const std::string& song_id) {
    const auto call = present(providers().song_file, "song_file");
    BridgeBuffer out = zeroBuffer();
    BridgeCallStatus status = freshStatus();
    // The argument buffer is made only after the function is known to exist, so a missing table or
    // entry cannot leak it.
    call(handle_, argument(song_id), &out, &status);
    return readAnswer<std::optional<std::string>>(out, status);
}

bool ForeignSongProvider::is_allowed(const std::string& peer) {
    const auto call = present(providers().is_allowed, "is_allowed");
    std::int8_t out = 0;
    BridgeCallStatus status = freshStatus();
    call(handle_, argument(peer), &out, &status);
    checkOutcome(status);
    // Only 0 and 1 count as booleans; a 2, say, throws instead of passing for true.
    switch (out) {
    case 0: return false;
    case 1: return true;
    default: fail("unexpected byte for Boolean");
    }
}

void ForeignSongProvider::log(const std::string& line) {
    const auto call = present(providers().log, "log");
    BridgeCallStatus status = freshStatus();
    // With no result to give back, the out pointer is null and the status alone tells the outcome.
    call(handle_, argument(line), nullptr, &status);
    checkOutcome(status);
}

ForeignTransferProgress::~ForeignTransferProgress() {
    const TransferProgressCallbacks* table = transferProgressTable();
    if (table != nullptr && table->free != nullptr) table->free(handle_);
}

void ForeignTransferProgress::on_progress(std::uint64_t received, std::uint64_t total) {
    const auto call = present(progresses().on_progress, "on_progress");
    BridgeCallStatus status = freshStatus();
    call(handle_, received, total, nullptr, &status);
    checkOutcome(status);
}

}  // namespace harmolade::engine::bridge
