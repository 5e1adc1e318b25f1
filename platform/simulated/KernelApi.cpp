// Kernel objects, threads, waits, last error and time on the simulated machine.

#include "platform/KernelObjects.h"

#include "platform/simulated/EventObject.h"
#include "platform/simulated/Kernel.h"
#include "platform/simulated/MachineAccess.h"
#include "platform/simulated/MutexObject.h"
#include "platform/simulated/ThreadObject.h"
#include "platform/simulated/ThreadState.h"

#include <future>
#include <span>
#include <string>
#include <thread>

using namespace platform::simulated;

namespace {

// Creates an unnamed object, or opens the named one of the same kind if it exists.
template <class T> HANDLE createObject(LPCWSTR name, std::shared_ptr<T> created) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    // An empty name counts as no name.
    if (!name || !*name) {
        ThreadState::current().lastError = ERROR_SUCCESS;
        return kernel.insert(std::move(created));
    }
    bool existed = false;
    // If the name is taken, the existing object is used and the new one dropped. When that object
    // is of another kind, the cast gives null and the call fails.
    auto object = std::dynamic_pointer_cast<T>(kernel.named(name, std::move(created), existed));
    if (!object)
        return failWith(ERROR_INVALID_HANDLE, static_cast<HANDLE>(nullptr));
    // Set on success too: it is how a caller, CreateMutexW among them, learns that the object was
    // already there.
    ThreadState::current().lastError = existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return kernel.insert(std::move(object));
}

// Finds the object, changes it and wakes the waiters under one hold of the lock. A change that
// returns false is reported as ERROR_NOT_OWNER and wakes nobody.
template <class T, class Change> BOOL changeObject(HANDLE handle, Change change) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    const auto object = kernel.find<T>(handle);
    if (!object)
        return failWith(ERROR_INVALID_HANDLE, FALSE);
    if (!change(*object))
        return failWith(ERROR_NOT_OWNER, FALSE);
    kernel.signalChanged();
    return TRUE;
}

void runThread(const std::shared_ptr<ThreadObject>& thread, LPTHREAD_START_ROUTINE start,
               LPVOID parameter) {
    // Runs without the lock, since the thread's own code makes kernel calls that take it.
    const DWORD exitCode = start(parameter);
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    // The exit code is stored and the waiters woken under one hold of the lock, so a woken waiter
    // finds the thread already finished.
    thread->finish(exitCode);
    kernel.signalChanged();
}

} // namespace

BOOL WINAPI CloseHandle(HANDLE hObject) {
    Kernel& kernel = Kernel::instance();
    std::shared_ptr<KernelObject> object;
    {
        const auto lock = kernel.lock();
        object = kernel.remove(hObject);
    }
    if (!object)
        return failWith(ERROR_INVALID_HANDLE, FALSE);
    // Runs after the lock is released, so the object's clean-up may take the lock itself. The
    // local pointer also lets go of the object only after this.
    object->handleClosed();
    return TRUE;
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                           LPCWSTR lpName) {
    // Both flags matter only for a new event; an existing one of that name keeps its kind and
    // state.
    return createObject(lpName, std::make_shared<EventObject>(bManualReset, bInitialState));
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
    return changeObject<EventObject>(hEvent, [](EventObject& event) {
        event.set();
        return true;
    });
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
    // This wakes the waiters as well; they look again and go on waiting if nothing they need is
    // signaled.
    return changeObject<EventObject>(hEvent, [](EventObject& event) {
        event.reset();
        return true;
    });
}

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
    const HANDLE handle = createObject(lpName, std::make_shared<MutexObject>());
    // Initial ownership applies only to a mutex created by this call; an existing one is opened
    // without being taken.
    if (handle && bInitialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
        // Kept across the wait, which may set the last error itself, so that the caller sees the
        // creation's code.
        const DWORD error = GetLastError();
        WaitForSingleObject(handle, 0);
        SetLastError(error);
    }
    return handle;
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    // Ownership is by thread: the mutex compares this ID, and a refusal ends as ERROR_NOT_OWNER.
    const DWORD thread = ThreadState::current().id;
    return changeObject<MutexObject>(
        hMutex, [thread](MutexObject& mutex) { return mutex.release(thread); });
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    // A wait for any of one handle, so the result's index is 0.
    return Kernel::instance().wait(std::span(&hHandle, 1), false, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds) {
    // Tested before the span is built, because a span over a null pointer with a count would be
    // invalid.
    if (!lpHandles || nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS)
        return failWith(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    return Kernel::instance().wait(std::span(lpHandles, nCount), bWaitAll, dwMilliseconds);
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    // Suspended creation is not offered: nothing of the program resumes threads.
    if (!lpStartAddress || (dwCreationFlags & ~DWORD{STACK_SIZE_PARAM_IS_A_RESERVATION}) != 0)
        return failWith(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
    // Shared by the handle table and the running thread, so closing the handle early does not
    // destroy it under runThread().
    auto thread = std::make_shared<ThreadObject>();
    Kernel& kernel = Kernel::instance();
    HANDLE handle = nullptr;
    {
        const auto lock = kernel.lock();
        handle = kernel.insert(thread);
    }
    // The new thread reports its ID before it runs, so that it is known when this returns.
    auto started = std::make_shared<std::promise<DWORD>>();
    // Taken before the thread starts, so the promise is touched by the new thread alone from then
    // on.
    auto id = started->get_future();
    // Detached because waits and exit codes go through the thread object, not through std::thread.
    std::thread([thread, lpStartAddress, lpParameter, started] {
        started->set_value(GetCurrentThreadId());
        runThread(thread, lpStartAddress, lpParameter);
    }).detach();
    // Blocks until the new thread has reported; the lock is not held here, so that thread can use
    // the kernel at once.
    const DWORD threadId = id.get();
    {
        const auto lock = kernel.lock();
        // Set under the lock because CancelSynchronousIo reads the ID under it.
        thread->setId(threadId);
    }
    if (lpThreadId)
        *lpThreadId = threadId;
    return handle;
}

HANDLE WINAPI OpenThread(DWORD, BOOL, DWORD dwThreadId) {
    if (dwThreadId == 0)
        return failWith(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    // A new object that carries just the ID, without a check that such a thread exists. That is
    // what CancelSynchronousIo needs from the handle.
    return kernel.insert(std::make_shared<ThreadObject>(dwThreadId));
}

DWORD WINAPI GetCurrentThreadId() {
    // The ID comes from the simulation's thread state, the same source that mutex ownership and
    // waits use.
    return ThreadState::current().id;
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    const auto thread = kernel.find<ThreadObject>(hThread);
    if (!thread || !lpExitCode)
        return failWith(ERROR_INVALID_HANDLE, FALSE);
    *lpExitCode = thread->exitCode();
    return TRUE;
}

DWORD WINAPI GetLastError() {
    return ThreadState::current().lastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
    ThreadState::current().lastError = dwErrCode;
}

void WINAPI Sleep(DWORD dwMilliseconds) {
    // Gives up the time slice without asking for the machine or its clock.
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    const auto machine = MachineAccess::current();
    const sim::Clock& clock = machine->clock();
    if (dwMilliseconds == INFINITE) {
        // Never returns. There is no deadline to compute, so the thread just sleeps again after
        // each long nap.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    // Measured on the machine's clock in microseconds: 250 ms ends 250,000 after now. The 64-bit
    // product holds any DWORD.
    clock.sleepUntil(clock.nowUs() + std::int64_t{dwMilliseconds} * 1000);
}

DWORD WINAPI GetTickCount() {
    // Read from the same clock that Sleep and timed waits use.
    return MachineAccess::current()->clock().tickCount();
}
