#pragma once

#include "platform/WindowsTypes.h"
#include "platform/simulated/KernelObject.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace platform::simulated {

// Maps handle values to the objects they stand for. Values are not reused, so a stale handle
// never reaches another object. Not locked: the kernel's lock guards it.
class HandleTable {
public:
    explicit HandleTable(std::uintptr_t firstValue);

    HANDLE insert(std::shared_ptr<KernelObject> object);
    std::shared_ptr<KernelObject> remove(HANDLE handle);

    template <class T> std::shared_ptr<T> find(HANDLE handle) const {
        const auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == objects_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }

private:
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects_;
    std::uintptr_t next_;
};

} // namespace platform::simulated
