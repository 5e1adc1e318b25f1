#pragma once

#include "platform/WindowMessages.h"
#include "platform/simulated/KernelObject.h"

#include <cstring>
#include <optional>
#include <vector>

namespace platform::simulated {

// A window: its procedure, the thread that created it and owns it, and its extra bytes, which
// hold LONG_PTR values at byte offsets. Guarded by the kernel's lock.
class WindowObject : public KernelObject {
public:
    WindowObject(WNDPROC procedure, DWORD thread, int extraBytes)
        : procedure(procedure)
        , thread(thread)
        , extraBytes_(static_cast<std::size_t>(extraBytes), BYTE{0}) {}

    // Empty when the value at `index` does not lie within the extra bytes.
    std::optional<LONG_PTR> extra(int index) const {
        if (!fits(index))
            return std::nullopt;
        LONG_PTR value = 0;
        std::memcpy(&value, extraBytes_.data() + index, sizeof(value));
        return value;
    }
    // The previous value, or empty as above.
    std::optional<LONG_PTR> setExtra(int index, LONG_PTR value) {
        const auto previous = extra(index);
        if (previous)
            std::memcpy(extraBytes_.data() + index, &value, sizeof(value));
        return previous;
    }

    const WNDPROC procedure;
    const DWORD thread;

private:
    bool fits(int index) const {
        return index >= 0 &&
               static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= extraBytes_.size();
    }

    std::vector<BYTE> extraBytes_;
};

} // namespace platform::simulated
