/*
 * Gives each thread a state object, built when the thread first asks for it and torn down as the
 * thread ends. Construction takes a fresh ID and enters it in a process-wide set; destruction
 * removes it, abandons the thread's mutexes and then cancels its I/O.
 */
#include "platform/simulated/ThreadState.h"

#include "platform/simulated/DeviceFile.h"
#include "platform/simulated/Kernel.h"
#include "platform/simulated/MutexObject.h"

#include <atomic>
#include <mutex>
#include <set>

namespace platform::simulated {
namespace {

DWORD nextThreadId() {
    // IDs rise in steps of 4: 0x1004, 0x1008, 0x100C.
    static std::atomic<DWORD> next{0x1004};
    return next.fetch_add(4);
}

struct RunningThreads {
    std::mutex mutex;
    std::set<DWORD> ids;
};

// Never destroyed: threads may end while the process ends.
RunningThreads& runningThreads() {
    static auto* running = new RunningThreads;
    return *running;
}

} // namespace

ThreadState& ThreadState::current() {
    thread_local ThreadState state;
    return state;
}

bool ThreadState::isRunning(DWORD id) {
    RunningThreads& running = runningThreads();
    const std::lock_guard lock(running.mutex);
    return running.ids.contains(id);
}

ThreadState::ThreadState()
    : id(nextThreadId()) {
    RunningThreads& running = runningThreads();
    const std::lock_guard lock(running.mutex);
    running.ids.insert(id);
}

ThreadState::~ThreadState() {
    {
        // Released before the kernel's lock is taken: WindowManager::post calls isRunning() with
        // that lock held, so nesting the two the other way round could deadlock.
        RunningThreads& running = runningThreads();
        const std::lock_guard lock(running.mutex);
        running.ids.erase(id);
    }
    Kernel& kernel = Kernel::instance();
    std::vector<std::shared_ptr<DeviceFile>> files;
    {
        const auto lock = kernel.lock();
        for (const auto& weak : ownedMutexes) {
            if (const auto mutex = weak.lock())
                mutex->abandon(id);
        }
        for (const auto& weak : filesWithIo) {
            // Kept alive here so that cancelling can wait until the kernel's lock is released.
            if (auto file = weak.lock())
                files.push_back(std::move(file));
        }
        kernel.signalChanged();
    }
    // As on Windows, I/O does not outlive the thread that issued it.
    for (const auto& file : files)
        file->cancel([this](const IoRecord& record) { return record.thread == id; });
}

} // namespace platform::simulated
