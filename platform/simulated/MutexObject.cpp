/*
 * Counts recursive acquisitions and lists the mutex with the owning thread on the first one, so
 * the outermost release frees it.
 */
#include "platform/simulated/MutexObject.h"

#include "platform/simulated/ThreadState.h"

#include <algorithm>

namespace platform::simulated {

bool MutexObject::acquire(DWORD thread) {
    const bool wasAbandoned = abandoned_;
    abandoned_ = false;
    // Callers check isSignaled first: for a thread that is not the owner this would just raise the
    // owner's count.
    if (count_++ == 0) {
        owner_ = thread;
        ThreadState::current().ownedMutexes.push_back(weak_from_this());
    }
    return wasAbandoned;
}

bool MutexObject::release(DWORD thread) {
    if (owner_ != thread || count_ == 0)
        return false;
    if (--count_ == 0) {
        owner_ = 0;
        std::erase_if(ThreadState::current().ownedMutexes,
                      [this](const auto& weak) { return weak.lock().get() == this; });
    }
    return true;
}

void MutexObject::abandon(DWORD thread) {
    if (owner_ != thread)
        return;
    owner_ = 0;
    count_ = 0;
    abandoned_ = true;
}

} // namespace platform::simulated
