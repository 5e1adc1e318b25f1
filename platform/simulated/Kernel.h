#pragma once

#include "platform/WindowsTypes.h"
#include "platform/simulated/HandleTable.h"
#include "platform/simulated/KernelObject.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace platform::simulated {

// The process's kernel: its handles, named objects and waits. One lock guards all kernel
// objects, and every change of a signal state wakes every waiter, which then looks again.
// Never call into the machine while holding the lock: the machine's completions take it.
class Kernel {
public:
    static Kernel& instance();

    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    // After a signal state changed, with the lock held.
    void signalChanged() { changed_.notify_all(); }
    // Blocks, with the lock held, until signalChanged() or a spurious wake-up.
    void awaitChange(std::unique_lock<std::mutex>& lock) { changed_.wait(lock); }

    HANDLE insert(std::shared_ptr<KernelObject> object);
    template <class T> std::shared_ptr<T> find(HANDLE handle) const {
        return handles_.find<T>(handle);
    }
    std::shared_ptr<KernelObject> remove(HANDLE handle) { return handles_.remove(handle); }

    // The object of that name if it exists, else `created` under that name; both with the lock
    // held. `existed` tells which.
    std::shared_ptr<KernelObject> named(const std::wstring& name,
                                        std::shared_ptr<KernelObject> created, bool& existed);

    // WaitForMultipleObjects, on the machine's clock. Sets the last error when it fails.
    DWORD wait(std::span<const HANDLE> handles, bool all, DWORD milliseconds);

    // Device information sets have handles of their own kind.
    HandleTable deviceInfoSets{0x5E7000};
    // So do the service control manager's handles.
    HandleTable serviceHandles{0x5C7000};

private:
    Kernel() = default;

    HandleTable handles_{0x1000};
    std::map<std::wstring, std::weak_ptr<KernelObject>> names_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
};

} // namespace platform::simulated
