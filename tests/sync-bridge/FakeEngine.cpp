/*
 * Answers the engine's C-style entries from a single process-wide object, because plain function
 * pointers carry no state of their own. Synchronous entries log the call, take over their argument
 * buffers and let syncStatus decide the outcome. Asynchronous ones return a future number, and the
 * script in force at that moment is copied for it, so a script must be set before the call it is
 * meant for. Polling, completing and freeing then find script and record by that number. One
 * non-recursive mutex guards the records, and it is released before a continuation runs.
 */
#include "tests/sync-bridge/FakeEngine.h"

#include <chrono>
#include <cstring>
#include <string>

#include "sync-bridge/BridgeCall.h"

namespace harmolade::sync::test {

namespace entry {

FakeEngine& fake() { return FakeEngine::instance(); }

// Reads without releasing. The length counts the text only, not the spare byte that makeBuffer
// allocates.
std::string textOf(BridgeBuffer buffer) {
    return buffer.data ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.len) : std::string();
}

// Arguments handed to the engine are its own: it reads and releases them.
std::string takeText(BridgeBuffer buffer) {
    // Copied first, because takeBuffer deletes the memory.
    std::string text = textOf(buffer);
    fake().takeBuffer(buffer);
    return text;
}

BridgeBuffer fromBytes(BridgeLentBytes bytes, BridgeCallStatus*) {
    // Lent bytes stay with the caller, so they are copied into a buffer of the engine's own.
    return fake().makeBuffer(QByteArray(reinterpret_cast<const char*>(bytes.data), bytes.len));
}
void bufferFree(BridgeBuffer buffer, BridgeCallStatus*) { fake().takeBuffer(buffer); }

uint64_t cloneObject(uint64_t handle, BridgeCallStatus*) {
    // The same number comes back, so references cannot be told apart by value; tests count the
    // clone and free lines instead.
    fake().record("clone " + std::to_string(handle));
    return handle;
}
void freeSyncNode(uint64_t handle, BridgeCallStatus*) { fake().record("free_syncnode " + std::to_string(handle)); }
void freeCallbackObject(uint64_t handle, BridgeCallStatus*) { fake().record("free_callback " + std::to_string(handle)); }

void poll(uint64_t future, BridgeContinuation continuation, uint64_t data) { fake().poll(future, continuation, data); }
int8_t completeI8(uint64_t future, BridgeCallStatus* status) {
    // completed() writes to the status only when the script has an error code, so the caller must
    // pass one that starts at zero.
    fake().completed(future, status);
    return status->code == 0 ? fake().scriptOf(future).i8Result : 0;
}
BridgeBuffer completeBuffer(uint64_t future, BridgeCallStatus* status) {
    fake().completed(future, status);
    // A failed completion makes no result buffer, which leaves the error buffer as the only one to
    // release.
    return status->code == 0 ? fake().makeBuffer(fake().scriptOf(future).bufferResult) : BridgeBuffer{0, 0, nullptr};
}
uint64_t completeHandle(uint64_t future, BridgeCallStatus* status) {
    fake().completed(future, status);
    return status->code == 0 ? fake().scriptOf(future).handleResult : 0;
}
void completeVoid(uint64_t future, BridgeCallStatus* status) { fake().completed(future, status); }
void freeFuture(uint64_t future) { fake().freed(future); }

uint64_t start(BridgeBuffer key, uint64_t provider) {
    // Logs the length of the key, not its bytes. There is no status here: a failing start is
    // reported when its future is completed.
    fake().record("start key=" + std::to_string(key.len) + " provider=" + std::to_string(provider));
    fake().takeBuffer(key);
    return fake().newFuture();
}
void addPeerAddress(uint64_t self, BridgeBuffer address, BridgeCallStatus* status) {
    // takeText has finished, and let go of the mutex, before record() locks it. The argument is
    // released before the status is decided, so a failing call does not keep it.
    fake().record("add_peer_address self=" + std::to_string(self) + " " + takeText(address));
    fake().syncStatus(status);
}
// Shared by the two text getters, which differ only in the name they log.
BridgeBuffer nodeText(const char* name, uint64_t self, BridgeCallStatus* status) {
    fake().record(std::string(name) + " self=" + std::to_string(self));
    fake().syncStatus(status);
    return status->code == 0 ? fake().makeBuffer(fake().textResult) : BridgeBuffer{0, 0, nullptr};
}
BridgeBuffer address(uint64_t self, BridgeCallStatus* status) { return nodeText("address", self, status); }
BridgeBuffer nodeId(uint64_t self, BridgeCallStatus* status) { return nodeText("node_id", self, status); }
uint64_t connectionKind(uint64_t self, BridgeBuffer peer) {
    fake().record("connection_kind self=" + std::to_string(self) + " " + takeText(peer));
    return fake().newFuture();
}
uint64_t fetchCatalog(uint64_t self, BridgeBuffer peer) {
    fake().record("fetch_catalog self=" + std::to_string(self) + " " + takeText(peer));
    return fake().newFuture();
}
uint64_t fetchSong(uint64_t self, BridgeBuffer peer, BridgeBuffer songId, BridgeBuffer dest, uint64_t progress) {
    const std::string peerText = takeText(peer);
    const std::string songText = takeText(songId);
    const std::string destText = takeText(dest);
    // The progress handle is only logged as a number, neither called nor freed, so an object
    // lowered for this call keeps its map entry until something else frees it.
    fake().record("fetch_song self=" + std::to_string(self) + " " + peerText + " " + songText + " " + destText +
                  " progress=" + std::to_string(progress));
    return fake().newFuture();
}
uint64_t shutdown(uint64_t self) {
    fake().record("shutdown self=" + std::to_string(self));
    return fake().newFuture();
}
uint64_t waitUntilOnline(uint64_t self, uint32_t seconds) {
    fake().record("wait_until_online self=" + std::to_string(self) + " " + std::to_string(seconds));
    return fake().newFuture();
}
BridgeBuffer generateSecretKey(BridgeCallStatus* status) {
    // Unlike hashFile, this entry leaves no line in the call log.
    fake().syncStatus(status);
    return status->code == 0 ? fake().makeBuffer(fake().textResult) : BridgeBuffer{0, 0, nullptr};
}
BridgeBuffer hashFile(BridgeBuffer path, BridgeCallStatus* status) {
    fake().record("hash_file " + takeText(path));
    fake().syncStatus(status);
    return status->code == 0 ? fake().makeBuffer(fake().textResult) : BridgeBuffer{0, 0, nullptr};
}
void initProvider(const SongProviderCallbacks* table) {
    // Tables are kept as bare addresses for comparison and are not called from here. They have
    // their own list, so they do not show up in calls().
    const std::lock_guard lock(fake().mutex);
    fake().registeredTables.push_back(table);
}
void initProgress(const TransferProgressCallbacks* table) {
    const std::lock_guard lock(fake().mutex);
    fake().registeredTables.push_back(table);
}
BridgeBuffer providerCatalog(uint64_t handle, BridgeCallStatus* status) {
    fake().record("provider_catalog " + std::to_string(handle));
    fake().syncStatus(status);
    // Four zero bytes are the count of an empty list.
    return fake().makeBuffer(QByteArray(4, '\0'));
}
BridgeBuffer providerSongFile(uint64_t handle, BridgeBuffer songId, BridgeCallStatus* status) {
    fake().record("provider_song_file " + std::to_string(handle) + " " + takeText(songId));
    fake().syncStatus(status);
    // A single zero byte is an absent optional value.
    return fake().makeBuffer(QByteArray(1, '\0'));
}
int8_t providerIsAllowed(uint64_t handle, BridgeBuffer peer, BridgeCallStatus* status) {
    fake().record("provider_is_allowed " + std::to_string(handle) + " " + takeText(peer));
    fake().syncStatus(status);
    // Neither 0 nor 1, so a proxy that compared the byte with 1 would be found out.
    return 7;
}
void providerLog(uint64_t handle, BridgeBuffer line, BridgeCallStatus* status) {
    fake().record("provider_log " + std::to_string(handle) + " " + takeText(line));
    fake().syncStatus(status);
}
void progressOnProgress(uint64_t handle, uint64_t received, uint64_t total, BridgeCallStatus* status) {
    fake().record("on_progress " + std::to_string(handle) + " " + std::to_string(received) + "/" + std::to_string(total));
    fake().syncStatus(status);
}
// Read at the time of the call, so a test can change the version between two gates.
uint32_t contractVersion() { return fake().contractVersion; }

// Checksum entries take no arguments, so each index needs a function of its own to know which
// value it stands for and to log its number.
template <int Index>
uint16_t checksum() {
    const std::lock_guard lock(fake().mutex);
    fake().checksumCalls.push_back(Index);
    return fake().checksums[Index];
}

// Expands to checksum<0>, checksum<1> and so on, so the position in the array equals the index
// that gets logged.
template <int... Index>
std::array<uint16_t (*)(), kChecksumCount> checksumEntries(std::integer_sequence<int, Index...>) {
    return {checksum<Index>...};
}

}  // namespace entry

FakeEngine::FakeEngine() {
    // The values are matched to fields by position alone. Entries with the same signature, such as
    // freeSyncNode and freeCallbackObject, could be swapped without a compile error, so a change
    // in the order of the fields must be repeated here. The four future groups share poll and free
    // and differ in the type that completion returns.
    entries_ = EngineEntries{
        entry::fromBytes, entry::bufferFree, entry::cloneObject, entry::freeSyncNode, entry::freeCallbackObject,
        {entry::poll, entry::completeI8, entry::freeFuture}, {entry::poll, entry::completeBuffer, entry::freeFuture}, {entry::poll, entry::completeHandle, entry::freeFuture},
        {entry::poll, entry::completeVoid, entry::freeFuture},
        entry::start, entry::addPeerAddress, entry::address, entry::connectionKind, entry::fetchCatalog, entry::fetchSong, entry::nodeId, entry::shutdown, entry::waitUntilOnline,
        entry::generateSecretKey, entry::hashFile, entry::initProvider, entry::initProgress,
        entry::providerCatalog, entry::providerSongFile, entry::providerIsAllowed, entry::providerLog, entry::progressOnProgress,
        entry::contractVersion, entry::checksumEntries(std::make_integer_sequence<int, kChecksumCount>()),
    };
    // A gate passes by default. These two are set only here and not in reset(), so a test that
    // alters them must put them back.
    contractVersion = expectedContractVersion();
    checksums = expectedChecksums();
}

FakeEngine& FakeEngine::instance() {
    // The initialiser runs once even with concurrent first callers, and the entries are installed
    // before anyone receives the engine. It has to use the new object directly, since calling
    // instance() from within would re-enter the initialisation. The engine is never deleted, so
    // its entries stay valid until the process ends.
    static FakeEngine* engine = [] {
        auto* made = new FakeEngine();
        useEngineEntries(made->entries());
        return made;
    }();
    return *engine;
}

void FakeEngine::reset() {
    // The threads are moved out and joined without the lock, because their continuations may call
    // entries that need it. Joining before the records are cleared keeps a late continuation from
    // writing into the next test's state.
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex);
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
    const std::lock_guard lock(mutex);
    // Live buffers and the next future number are deliberately not among the things cleared here:
    // numbers do not repeat across tests, and a buffer still held goes on being counted.
    script_ = FutureScript{};
    scripts_.clear();
    futures_.clear();
    held_.clear();
    calls_.clear();
    bufferFrees_ = 0;
    syncStatus = [](BridgeCallStatus*) {};
    textResult = "text";
}

BridgeBuffer FakeEngine::makeBuffer(const QByteArray& bytes) {
    // The spare byte makes capacity differ from length, for example 3 and 2 for "no", so code that
    // confuses the two reads a byte too many.
    auto* data = new uint8_t[static_cast<size_t>(bytes.size()) + 1];
    std::memcpy(data, bytes.constData(), static_cast<size_t>(bytes.size()));
    const std::lock_guard lock(mutex);
    live_.insert(data);
    return BridgeBuffer{static_cast<uint64_t>(bytes.size()) + 1, static_cast<uint64_t>(bytes.size()), data};
}

void FakeEngine::takeBuffer(BridgeBuffer buffer) {
    const std::lock_guard lock(mutex);
    // Counted before the null check, so giving back an empty buffer is a release too, though there
    // is nothing to delete.
    ++bufferFrees_;
    if (!buffer.data) return;
    // A pointer that is not live was released before or never came from here. It is noted in the
    // call log, where it spoils the comparison of expected calls, and is not deleted a second
    // time.
    if (live_.erase(buffer.data) == 0) {
        calls_.push_back("fault: unknown buffer released");
        return;
    }
    delete[] buffer.data;
}

size_t FakeEngine::liveBuffers() {
    const std::lock_guard lock(mutex);
    return live_.size();
}

int FakeEngine::bufferFrees() {
    const std::lock_guard lock(mutex);
    return bufferFrees_;
}

void FakeEngine::scriptFutures(const FutureScript& script) {
    const std::lock_guard lock(mutex);
    // Affects futures made from now on; those already made keep their own copy.
    script_ = script;
}

std::map<uint64_t, FutureRecord> FakeEngine::futures() {
    // Returns a copy, so a test can look at it while other threads go on changing the records.
    const std::lock_guard lock(mutex);
    return futures_;
}

std::vector<std::string> FakeEngine::calls() {
    const std::lock_guard lock(mutex);
    return calls_;
}

void FakeEngine::record(const std::string& call) {
    const std::lock_guard lock(mutex);
    calls_.push_back(call);
}

uint64_t FakeEngine::newFuture() {
    const std::lock_guard lock(mutex);
    // Numbers are even and rise by two: 1000, 1002, 1004.
    const uint64_t future = nextFuture_;
    nextFuture_ += 2;
    scripts_[future] = script_;
    // Creates an empty record, so a future that is never polled still appears in futures() with
    // zero counts.
    futures_[future];
    return future;
}

FutureScript FakeEngine::scriptOf(uint64_t future) {
    const std::lock_guard lock(mutex);
    return scripts_[future];
}

void FakeEngine::poll(uint64_t future, BridgeContinuation continuation, uint64_t data) {
    std::unique_lock lock(mutex);
    FutureRecord& record = futures_[future];
    const FutureScript& script = scripts_[future];
    // The last result repeats: with {1, 0} the first poll gives 1 and the later ones 0. The list
    // must hold at least one entry, since its size less one is the upper limit.
    const size_t index = std::min(static_cast<size_t>(record.polls), script.polls.size() - 1);
    const int8_t result = script.polls[index];
    ++record.polls;
    record.continuations.push_back(data);
    switch (script.resume) {
    case FutureScript::Resume::InsidePoll:
        // The continuation may poll or complete the future on this same thread, and locking the
        // mutex twice would hang. What it needs was copied above, so the references into the maps
        // are no longer used.
        lock.unlock();
        continuation(data, result);
        return;
    case FutureScript::Resume::FromThread:
        // Captures by value, because the thread outlives this call. The short sleep usually lets
        // poll return before the continuation comes. reset() joins the thread.
        threads_.emplace_back([continuation, data, result] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continuation(data, result);
        });
        return;
    case FutureScript::Resume::WhenReleased:
        held_.emplace_back(continuation, data);
        // Wakes waitForHeld, which lets a test wait until a poll has really arrived.
        heldChanged_.notify_all();
        return;
    }
}

void FakeEngine::releaseHeld(int8_t pollResult) {
    std::vector<std::pair<BridgeContinuation, uint64_t>> held;
    {
        const std::lock_guard lock(mutex);
        // Taken out first, so the continuations run without the lock. One that polls again is held
        // anew and waits for the next release instead of being resumed in this loop.
        held.swap(held_);
    }
    for (const auto& [continuation, data] : held) continuation(data, pollResult);
}

bool FakeEngine::waitForHeld(size_t count) {
    std::unique_lock lock(mutex);
    // The condition is tested before waiting, so continuations already held are not missed.
    // Returns false if ten seconds pass without enough of them.
    return heldChanged_.wait_for(lock, std::chrono::seconds(10), [&] { return held_.size() >= count; });
}

void FakeEngine::completed(uint64_t future, BridgeCallStatus* status) {
    std::unique_lock lock(mutex);
    FutureRecord& record = futures_[future];
    ++record.completes;
    // Remembers the completing thread, so a test can check where completion took place.
    record.completedOn.push_back(std::this_thread::get_id());
    const FutureScript script = scripts_[future];
    // makeBuffer locks the same mutex, hence the copy of the script and the early unlock.
    lock.unlock();
    if (script.code != 0) {
        status->code = script.code;
        status->errorBuf = makeBuffer(script.errorBytes);
    }
}

void FakeEngine::freed(uint64_t future) {
    const std::lock_guard lock(mutex);
    // Counted instead of erased, so a second free shows up as 2.
    ++futures_[future].frees;
}

}  // namespace harmolade::sync::test
