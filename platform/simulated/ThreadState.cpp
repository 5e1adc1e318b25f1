#include "platform/simulated/ThreadState.h"

#include "platform/simulated/DeviceFile.h"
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
    std::vector<std::shared_ptr<DeviceFile>> files;
    {
        const auto lock = kernel.lock();
        for (const auto& weak : ownedMutexes) {
            if (const auto mutex = weak.lock())
                mutex->abandon(id);
        }
        for (const auto& weak : filesWithIo) {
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
