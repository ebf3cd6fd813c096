#pragma once
// Callback objects at the bridge. An odd handle is the application's own object: taking it over makes
// a wrapper that calls through the registered table (ForeignCallbacks.h) and holds the reference the
// handle stood for. An even handle names an engine-held object that implements the interface itself:
// taking it over takes a reference of our own and gives back the handle's.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "sync-engine/SongProvider.h"
#include "sync-engine/TransferProgress.h"
#include "sync-engine/bridge/CountedObject.h"
#include "sync-engine/bridge/ForeignCallbacks.h"

namespace harmolade::engine::bridge {

// An engine object implementing Interface, counted for the application's handles.
template <class Interface>
class EngineHeld final : public CountedObject {
public:
    explicit EngineHeld(std::shared_ptr<Interface> object) : object_(std::move(object)) {}
    const std::shared_ptr<Interface>& object() const { return object_; }

private:
    std::shared_ptr<Interface> object_;
};

using SongProviderObject = EngineHeld<SongProvider>;
using TransferProgressObject = EngineHeld<TransferProgress>;

// Consumes the reference `handle` stands for; nullptr for 0, which names no object.
template <class Interface, class Foreign>
std::shared_ptr<Interface> takeCallbackObject(std::uint64_t handle) {
    if (handle == 0) return nullptr;
    if (handle % 2 == 1) return std::make_shared<Foreign>(handle);
    const auto held = Ref<EngineHeld<Interface>>::adopt(static_cast<EngineHeld<Interface>*>(objectOf(handle)));
    return held->object();
}

inline std::shared_ptr<SongProvider> takeSongProvider(std::uint64_t handle) {
    return takeCallbackObject<SongProvider, ForeignSongProvider>(handle);
}

inline std::shared_ptr<TransferProgress> takeTransferProgress(std::uint64_t handle) {
    return takeCallbackObject<TransferProgress, ForeignTransferProgress>(handle);
}

}  // namespace harmolade::engine::bridge
