#pragma once

#include <utility>

namespace sysaudio {

// Holds one reference to a COM object and releases it when this goes.
template <class Interface> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept
        : object(std::exchange(other.object, nullptr)) {}
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    Interface* get() const { return object; }
    Interface* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    // Where a call that hands out a reference puts it; a reference held before is released.
    Interface** put() {
        reset();
        return &object;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

private:
    void reset() {
        if (object)
            object->Release();
        object = nullptr;
    }

    Interface* object = nullptr;
};

} // namespace sysaudio
