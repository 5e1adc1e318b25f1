#pragma once

#include "sim/bus/OpenMode.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace sim {

class Device;

// One opened handle of a HID collection, as the HID class driver keeps it: its own queue of
// input reports and its reads waiting for one. Guarded by the machine's lock.
struct HidHandle {
    // Input reports kept for a handle that is not reading; older ones are dropped.
    static constexpr std::size_t inputQueueLength = 32;

    Device& device;
    std::size_t collection;
    std::uint64_t generation; // the plug-in of the device that the handle was opened on
    OpenMode mode;
    bool alive = true;
    std::deque<std::vector<std::uint8_t>> inputReports;
    std::deque<std::uint64_t> pendingReads;
};

} // namespace sim
