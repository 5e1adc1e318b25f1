#pragma once

#include "platform/WindowsTypes.h"

namespace platform::simulated {

// Anything a handle can stand for.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Its handle was closed; called without the kernel's lock.
    virtual void handleClosed() {}
};

// An object a wait can be made on. Both calls are made with the kernel's lock held.
class Waitable : public KernelObject {
public:
    virtual bool isSignaled(DWORD thread) const = 0;
    // Takes the object for a satisfied wait of `thread`; true when it was an abandoned mutex.
    virtual bool acquire(DWORD thread) = 0;
};

} // namespace platform::simulated
