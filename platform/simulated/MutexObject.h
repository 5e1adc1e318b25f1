#pragma once

#include "platform/simulated/KernelObject.h"

#include <memory>

namespace platform::simulated {

// A mutex: owned by one thread at a time, recursively; one whose owner ended without
// releasing it is abandoned, and the next wait that takes it learns so.
class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
public:
    bool isSignaled(DWORD thread) const override { return owner_ == 0 || owner_ == thread; }
    bool acquire(DWORD thread) override;
    // False when `thread` does not own it.
    bool release(DWORD thread);
    void abandon(DWORD thread);

private:
    DWORD owner_ = 0;
    unsigned count_ = 0;
    bool abandoned_ = false;
};

} // namespace platform::simulated
