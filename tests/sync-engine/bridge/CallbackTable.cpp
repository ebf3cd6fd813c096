/*
 * Plays the application's side of the callback interface, with two tables of C functions that lead
 * from a handle to a test object. A table function takes back its argument buffers, records the
 * call under the handle, runs the object's std::function and writes the answer to the out pointer
 * or the status. Tests register the tables, add objects, pass the handles to the engine and then
 * read back calls, frees and faults. All of this sits in one registry behind a mutex, because
 * running nodes may call from other threads.
 */
#include "tests/sync-engine/bridge/CallbackTable.h"

#include <map>
#include <mutex>
#include <variant>

#include "sync-engine/bridge/Values.h"
#include "sync-engine/bridge/harmolade_sync.h"
#include "tests/sync-engine/bridge/CEntries.h"

namespace harmolade::engine::test::callbacks {

namespace {

// Kept after its object is freed, so that later calls are recognised as misuse and tests can still
// read the history.
struct Entry {
    std::variant<std::shared_ptr<TestProvider>, std::shared_ptr<TestProgress>> object;
    std::vector<std::string> calls;
    int frees = 0;
};

struct Registry {
    std::mutex mutex;
    std::map<std::uint64_t, Entry> entries;
    // Grows by 2 from 1, so handles stay odd and are not taken for engine objects, whose handles
    // are even.
    std::uint64_t next = 1;
    std::vector<std::string> faults;
};

Registry& registry() {
    static Registry* instance = new Registry;  // outlives late frees at exit
    return *instance;
}

std::uint64_t addEntry(Entry entry) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const std::uint64_t handle = r.next;
    r.next += 2;
    r.entries.emplace(handle, std::move(entry));
    return handle;
}

// Records the call and returns the object, or nullptr (and a fault) for an unknown or freed handle.
template <class T>
std::shared_ptr<T> record(std::uint64_t handle, const std::string& call) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.entries.find(handle);
    if (found == r.entries.end() || found->second.frees > 0) {
        r.faults.push_back(call + " on " + (found == r.entries.end() ? "unknown" : "freed") + " handle " +
                           std::to_string(handle));
        return nullptr;
    }
    found->second.calls.push_back(call);
    // A handle of the other kind gives nullptr too, though its call is already recorded. The lock
    // ends on return, so the object's function runs without it and may use the registry itself.
    const auto* object = std::get_if<std::shared_ptr<T>>(&found->second.object);
    return object ? *object : nullptr;
}

// On a non-zero code `out` is left unwritten, and an empty message leaves errorBuf as it came.
// Methods without a buffer result pass nullptr for `out`.
void answer(const CallbackAnswer& given, BridgeBuffer* out, BridgeCallStatus* status) {
    if (given.code != 0) {
        status->code = given.code;
        if (!given.message.empty()) status->errorBuf = bufferOf(given.message);
        return;
    }
    if (out != nullptr) *out = bufferOf(given.out);
}

void unknownHandle(BridgeCallStatus* status) {
    status->code = 2;
    status->errorBuf = bufferOf(std::string("no such object"));
}

void freeObject(std::uint64_t handle) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.entries.find(handle);
    if (found == r.entries.end()) {
        r.faults.push_back("free on unknown handle " + std::to_string(handle));
        return;
    }
    // Frees are counted and the entry is not erased, so a double free shows as 2 in freesOf.
    found->second.calls.push_back("free");
    ++found->second.frees;
}

// The engine is expected never to clone an application object, so any clone is recorded as a
// fault.
std::uint64_t cloneObject(std::uint64_t handle) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.faults.push_back("clone of " + std::to_string(handle));
    return 0;
}

void providerCatalog(std::uint64_t handle, BridgeBuffer* out, BridgeCallStatus* status) {
    const auto provider = record<TestProvider>(handle, "catalog");
    if (!provider) return unknownHandle(status);
    answer(provider->catalog(), out, status);
}

void providerSongFile(std::uint64_t handle, BridgeBuffer songId, BridgeBuffer* out, BridgeCallStatus* status) {
    // Taken before the handle is looked up, so the argument's buffer is given back even when the
    // handle is unknown.
    const std::string id = takeText(songId);
    const auto provider = record<TestProvider>(handle, "song_file " + id);
    if (!provider) return unknownHandle(status);
    answer(provider->songFile(id), out, status);
}

void providerIsAllowed(std::uint64_t handle, BridgeBuffer peer, std::int8_t* out, BridgeCallStatus* status) {
    const std::string text = takeText(peer);
    const auto provider = record<TestProvider>(handle, "is_allowed " + text);
    if (!provider) return unknownHandle(status);
    const CallbackAnswer given = provider->isAllowed(text);
    // The result here is a bare byte, not a buffer, so `answer` serves only for failures. The
    // first byte goes out unchecked, which lets a test send 02.
    if (given.code != 0) return answer(given, nullptr, status);
    *out = given.out.empty() ? 0 : static_cast<std::int8_t>(given.out[0]);
}

void providerLog(std::uint64_t handle, BridgeBuffer line, void* /*out*/, BridgeCallStatus* status) {
    const std::string text = takeText(line);
    const auto provider = record<TestProvider>(handle, "log " + text);
    if (!provider) return unknownHandle(status);
    answer(provider->log(text), nullptr, status);
}

void progressOnProgress(std::uint64_t handle, std::uint64_t received, std::uint64_t total, void* /*out*/,
                        BridgeCallStatus* status) {
    const auto progress = record<TestProgress>(handle, "on_progress " + std::to_string(received) + "/" + std::to_string(total));
    if (!progress) return unknownHandle(status);
    answer(progress->onProgress(received, total), nullptr, status);
}

// These live at namespace scope, so the registered pointers stay valid while the program runs.
const SongProviderCallbacks providerTable{freeObject,       cloneObject,       providerCatalog,
                                          providerSongFile, providerIsAllowed, providerLog};
const TransferProgressCallbacks progressTable{freeObject, cloneObject, progressOnProgress};

}  // namespace

void registerTables() {
    ffi_harmolade_sync_init_song_provider_vtable(&providerTable);
    ffi_harmolade_sync_init_transfer_progress_vtable(&progressTable);
}

std::uint64_t add(std::shared_ptr<TestProvider> provider) { return addEntry(Entry{std::move(provider), {}, 0}); }
std::uint64_t add(std::shared_ptr<TestProgress> progress) { return addEntry(Entry{std::move(progress), {}, 0}); }

std::vector<std::string> callsOf(std::uint64_t handle) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.entries.find(handle);
    return found == r.entries.end() ? std::vector<std::string>{} : found->second.calls;
}

int freesOf(std::uint64_t handle) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.entries.find(handle);
    return found == r.entries.end() ? 0 : found->second.frees;
}

// Copied under the lock; the list only grows, as nothing here clears it.
std::vector<std::string> faults() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.faults;
}

std::vector<std::uint8_t> catalogBytes(const std::vector<SongEntry>& entries) {
    // The engine's own encoder makes the bytes, and the named buffer keeps them alive while they
    // are copied.
    const auto buffer = bridge::lower(entries);
    return {buffer.bytes().begin(), buffer.bytes().end()};
}

std::vector<std::uint8_t> songFileBytes(const std::optional<std::string>& path) {
    // No path encodes as 00; "/" encodes as 01 00 00 00 01 2F.
    const auto buffer = bridge::lower(path);
    return {buffer.bytes().begin(), buffer.bytes().end()};
}

}  // namespace harmolade::engine::test::callbacks
