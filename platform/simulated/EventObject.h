#pragma once

#include "platform/simulated/KernelObject.h"

namespace platform::simulated {

// A manual-reset or auto-reset event; a satisfied wait resets an auto-reset one.
class EventObject : public Waitable {
public:
    EventObject(bool manualReset, bool signaled)
        : manualReset_(manualReset)
        , signaled_(signaled) {}

    bool isSignaled(DWORD) const override { return signaled_; }
    bool acquire(DWORD) override {
        if (!manualReset_)
            signaled_ = false;
        return false;
    }
    void set() { signaled_ = true; }
    void reset() { signaled_ = false; }

private:
    const bool manualReset_;
    bool signaled_;
};

} // namespace platform::simulated
