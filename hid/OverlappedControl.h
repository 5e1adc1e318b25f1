#pragma once

#include "platform/DeviceFiles.h"

namespace hid {

// The OVERLAPPED block of one read or write, with an auto-reset event of its own that is closed
// with it. It stays at one address for as long as the system may write to it.
class OverlappedControl {
public:
    OverlappedControl();
    ~OverlappedControl();

    OverlappedControl(const OverlappedControl&) = delete;
    OverlappedControl& operator=(const OverlappedControl&) = delete;

    OVERLAPPED* get() { return &block; }
    // Null when no event could be created.
    HANDLE event() const { return block.hEvent; }
    // The system has finished with the transfer (or never started one).
    bool finished() const { return HasOverlappedIoCompleted(&block); }

private:
    OVERLAPPED block{};
};

} // namespace hid
