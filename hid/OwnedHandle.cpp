/*
 * Holds a handle whose close() merely stops new uses; the destructor cancels pending transfers and
 * then closes the handle itself.
 */
#include "hid/OwnedHandle.h"

#include "platform/KernelObjects.h"

namespace hid {

OwnedHandle::OwnedHandle(HANDLE handle)
    : handle(handle) {}

OwnedHandle::~OwnedHandle() {
    cancelTransfersOn(handle);
    CloseHandle(handle);
}

HANDLE OwnedHandle::beginUse() {
    return current();
}

HANDLE OwnedHandle::current() const {
    return closed ? INVALID_HANDLE_VALUE : handle;
}

bool OwnedHandle::close() {
    // exchange returns the old value, so of several calls, even concurrent ones, just the first
    // gives true.
    return !closed.exchange(true);
}

} // namespace hid
