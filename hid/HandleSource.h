#pragma once

#include "platform/WindowsTypes.h"

namespace hid {

// Lends a WindowsHidDevice the handle its requests use. The device's own handle, or one that
// another owner (a device detector) may take away for a while and replace with a successor.
class HandleSource {
public:
    virtual ~HandleSource() = default;

    // The handle for one use, kept open until endUse; INVALID_HANDLE_VALUE, and no endUse, when
    // there is none. May wait a while for the successor of a handle that was taken away.
    virtual HANDLE beginUse() = 0;
    virtual void endUse() = 0;
    // The handle as it is now, without waiting; INVALID_HANDLE_VALUE when there is none.
    virtual HANDLE current() const = 0;
    // The device is done with the handle; false when it held none.
    virtual bool close() = 0;

protected:
    // Completes the overlapped transfers pending on `handle` as cancelled, before it goes.
    static void cancelTransfersOn(HANDLE handle);
};

} // namespace hid
