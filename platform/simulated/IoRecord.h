#pragma once

#include "platform/WindowsTypes.h"
#include "platform/simulated/EventObject.h"

#include <cstdint>
#include <memory>

namespace platform::simulated {

// One read or write in flight on a device file. Guarded by the kernel's lock.
struct IoRecord {
    LPOVERLAPPED overlapped = nullptr;
    std::shared_ptr<EventObject> event;
    DWORD thread = 0;
    // Where a read's report goes.
    BYTE* buffer = nullptr;
    DWORD length = 0;
    // The machine's request; 0 until the machine took it.
    std::uint64_t request = 0;
    bool done = false;
    DWORD error = ERROR_SUCCESS;
    DWORD transferred = 0;
};

} // namespace platform::simulated
