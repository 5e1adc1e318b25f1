/*
 * Hands out handle values in steps of four and does not step back on removal: a table starting at
 * 0x1000 gives 0x1000, 0x1004, 0x1008.
 */
#include "platform/simulated/HandleTable.h"

namespace platform::simulated {

HandleTable::HandleTable(std::uintptr_t firstValue)
    : next_(firstValue) {}

HANDLE HandleTable::insert(std::shared_ptr<KernelObject> object) {
    const std::uintptr_t value = next_;
    next_ += 4;
    objects_.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> HandleTable::remove(HANDLE handle) {
    const auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == objects_.end())
        return nullptr;
    // Moved out before the erase, so that the caller decides when the object is released.
    auto object = std::move(it->second);
    objects_.erase(it);
    return object;
}

} // namespace platform::simulated
