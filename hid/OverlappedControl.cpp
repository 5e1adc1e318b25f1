/*
 * Creates the event of one transfer's OVERLAPPED block and closes it with the block.
 */
#include "hid/OverlappedControl.h"

#include "platform/KernelObjects.h"

namespace hid {

OverlappedControl::OverlappedControl() {
    block.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

OverlappedControl::~OverlappedControl() {
    if (block.hEvent)
        CloseHandle(block.hEvent);
}

} // namespace hid
