/*
 * Checks waiting on events, mutexes and threads, and that each thread keeps its own last error.
 * The Waits fixture starts a PC without devices and closes the handles collected in `handles`
 * after each test. Zero timeouts turn a wait into a query of the present state, and infinite ones
 * are used where a thread has to finish first.
 */
#include "platform/KernelObjects.h"
#include "tests/platform/shared/TestPc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Waits : public testing::Test {
protected:
    void SetUp() override { test_pc::startWithoutDevices(); }
    void TearDown() override {
        for (HANDLE handle : handles)
            CloseHandle(handle);
    }
    // Puts the new event into `handles`, so the caller must not close it.
    HANDLE event(bool manualReset, bool signaled) {
        handles.push_back(CreateEventW(nullptr, manualReset, signaled, nullptr));
        return handles.back();
    }

    std::vector<HANDLE> handles;
};

TEST_F(Waits, LowestSignalledIndexWinsAndAnAutoResetEventIsTakenOnce) {
    const HANDLE set[] = {event(false, false), event(false, true), event(false, true)};
    // Events 1 and 2 are signalled. The first wait takes 1 and resets it, the second finds 2, and
    // the third finds none left.
    EXPECT_EQ(WaitForMultipleObjects(3, set, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, set, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, set, FALSE, 0), DWORD{WAIT_TIMEOUT});
}

TEST_F(Waits, AManualResetEventStaysSignalledUntilReset) {
    const HANDLE manual = event(true, false);
    ASSERT_TRUE(SetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    // The second wait shows that the first one did not use the signal up.
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD{WAIT_TIMEOUT});
}

struct FailedWait {
    const char* name;
    DWORD count;
    // Replaces the last handle of the set with a number that belongs to no handle; the event made
    // for that place is still closed by the fixture.
    bool badHandle;
    DWORD error;
};

class FailedWaits : public Waits, public testing::WithParamInterface<FailedWait> {};

TEST_P(FailedWaits, FailWithTheirError) {
    std::vector<HANDLE> set;
    // The events are signalled, so a wait that wrongly accepted the set would succeed at once
    // instead of timing out.
    for (DWORD i = 0; i < GetParam().count; ++i)
        set.push_back(event(true, true));
    if (GetParam().badHandle)
        set.back() = reinterpret_cast<HANDLE>(0x4321);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WaitForMultipleObjects(GetParam().count, set.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(, FailedWaits,
                         testing::Values(FailedWait{"SixtyFiveHandles", 65, false,
                                                    ERROR_INVALID_PARAMETER},
                                         FailedWait{"ABadHandle", 3, true, ERROR_INVALID_HANDLE}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Waits, SixtyFourHandlesAreWaitedOn) {
    std::vector<HANDLE> set;
    // Only the last event is signalled, so the wait must look at all 64 to return index 63.
    for (int i = 0; i < MAXIMUM_WAIT_OBJECTS; ++i)
        set.push_back(event(true, i == MAXIMUM_WAIT_OBJECTS - 1));
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, set.data(), FALSE, 0),
              WAIT_OBJECT_0 + MAXIMUM_WAIT_OBJECTS - 1);
}

// Returns while it still owns the mutex, which abandons it; the wait's result becomes the thread's
// exit code.
DWORD WINAPI takeMutexAndEnd(LPVOID mutex) {
    return WaitForSingleObject(static_cast<HANDLE>(mutex), 0);
}

TEST_F(Waits, AMutexIsRecursiveForItsOwnerAndAbandonedWhenItsOwnerEnds) {
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"");
    handles.push_back(mutex);
    DWORD threadId = 0;
    const HANDLE thread = CreateThread(nullptr, 0, takeMutexAndEnd, mutex, 0, &threadId);
    handles.push_back(thread);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = STILL_ACTIVE;
    ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, WAIT_OBJECT_0);
    EXPECT_NE(threadId, GetCurrentThreadId());

    // An abandoned wait still hands over ownership, so this thread now holds the mutex once.
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), DWORD{WAIT_ABANDONED_0});
    // Taken a second time by its owner, the mutex needs two releases; the third below fails.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_OWNER});
}

DWORD WINAPI setOwnLastError(LPVOID) {
    SetLastError(ERROR_ACCESS_DENIED);
    return GetLastError();
}

TEST_F(Waits, TheLastErrorBelongsToEachThread) {
    SetLastError(ERROR_GEN_FAILURE);
    const HANDLE thread = CreateThread(nullptr, 0, setOwnLastError, nullptr, 0, nullptr);
    handles.push_back(thread);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(thread, &exitCode);
    EXPECT_EQ(exitCode, DWORD{ERROR_ACCESS_DENIED});
    // Still this thread's own value, although the other thread set another one in the meantime.
    EXPECT_EQ(GetLastError(), DWORD{ERROR_GEN_FAILURE});
}

} // namespace
