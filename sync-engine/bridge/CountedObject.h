#pragma once
// Engine objects that the application holds (a node, a future, an engine-held callback object) are
// counted: each handle value in the application's hands stands for one reference, the count is atomic,
// and the object ends with its last reference, on whichever thread gives that back. A handle is the
// object's address, so engine handles are even (objects are at least 8-byte aligned) and never 0.

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace harmolade::engine::bridge {

class CountedObject {
public:
    CountedObject() = default;
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;

    void retain() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
    // Ends the object when this was the last reference.
    void release() noexcept {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

protected:
    virtual ~CountedObject() = default;

private:
    std::atomic<std::uint64_t> references_{1};  // the creator's
};

static_assert(alignof(CountedObject) >= 2, "handles of engine objects must be even");

// Whether a handle can name an engine object: even and not 0. Odd handles are the application's own
// callback objects.
constexpr bool isEngineHandle(std::uint64_t handle) { return handle != 0 && handle % 2 == 0; }

inline std::uint64_t handleOf(const CountedObject* object) { return reinterpret_cast<std::uintptr_t>(object); }
inline CountedObject* objectOf(std::uint64_t handle) {
    return reinterpret_cast<CountedObject*>(static_cast<std::uintptr_t>(handle));
}

// One counted reference, given back when the holder ends.
template <class T>
class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller already holds (a new object's first, or a handle's).
    static Ref adopt(T* object) { return Ref(object); }
    // Takes a reference of its own.
    static Ref share(T* object) {
        if (object) object->retain();
        return Ref(object);
    }

    Ref(const Ref& other) : object_(other.object_) {
        if (object_) object_->retain();
    }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(Ref<U> other) : object_(other.release()) {}  // NOLINT: a derived reference is a base reference
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() {
        if (object_) object_->release();
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Hands the reference over, as a handle for the application for instance.
    T* release() noexcept { return std::exchange(object_, nullptr); }

private:
    explicit Ref(T* object) : object_(object) {}
    T* object_ = nullptr;
};

template <class T, class... A>
Ref<T> makeCounted(A&&... arguments) {
    return Ref<T>::adopt(new T(std::forward<A>(arguments)...));
}

}  // namespace harmolade::engine::bridge
