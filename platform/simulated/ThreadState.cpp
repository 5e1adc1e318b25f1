#include "platform/simulated/ThreadState.h"

#include "platform/simulated/Kernel.h"
#include "platform/simulated/MutexObject.h"

#include <atomic>

namespace platform::simulated {
namespace {

DWORD nextThreadId() {
    static std::atomic<DWORD> next{0x1004};
    return next.fetch_add(4);
}

} // namespace

ThreadState& ThreadState::current() {
    thread_local ThreadState state;
    return state;
}

ThreadState::ThreadState()
    : id(nextThreadId()) {}

ThreadState::~ThreadState() {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    for (const auto& weak : ownedMutexes) {
        if (const auto mutex = weak.lock())
            mutex->abandon(id);
    }
    kernel.signalChanged();
}

} // namespace platform::simulated
