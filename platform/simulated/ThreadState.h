#pragma once

#include "platform/WindowsTypes.h"

#include <memory>
#include <vector>

namespace platform::simulated {

class DeviceFile;
class MutexObject;

// What the kernel keeps per thread: its ID, its last error, the mutexes it owns, which are
// abandoned when the thread ends, and the device files it issued I/O on, whose requests of this
// thread are cancelled then.
class ThreadState {
public:
    static ThreadState& current();
    // Whether a thread with this ID has started and not yet ended.
    static bool isRunning(DWORD id);

    ThreadState();
    ~ThreadState();
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    const DWORD id;
    DWORD lastError = ERROR_SUCCESS;
    // With the kernel's lock held.
    std::vector<std::weak_ptr<MutexObject>> ownedMutexes;
    std::vector<std::weak_ptr<DeviceFile>> filesWithIo;
};

// Sets the calling thread's last error; returns `result` so that failures read as one line.
template <class T> T failWith(DWORD error, T result) {
    ThreadState::current().lastError = error;
    return result;
}

} // namespace platform::simulated
