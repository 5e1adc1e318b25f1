/*
 * Checks how an overlapped read stays pending while the far end is silent and what ends it:
 * arriving data, a cancellation, or the end of the thread that issued it. Each test opens an
 * OverlappedPeer, starts Read requests on its file, and then asks each request for its outcome. A
 * request must stay alive until it has ended, because the system writes to its buffer and
 * OVERLAPPED until then.
 */
#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "tests/platform/shared/TestPc.h"
#include "testsupport/platform/OverlappedRequest.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using test_pc::OverlappedPeer;

struct Read : OverlappedRequest {
    // Starts the read, which has to wait for the far end.
    void start(HANDLE file) {
        // The byte count pointer is null because a pending read has no count yet; the tests take
        // it from GetOverlappedResult later.
        EXPECT_FALSE(
            ReadFile(file, buffer.data(), OverlappedPeer::messageLength, nullptr, &overlapped));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_IO_PENDING});
    }
};

TEST(OverlappedIo, APendingReadResetsItsEventAndSignalsItWhenDataArrives) {
    OverlappedPeer peer;
    Read read;
    // Signalled beforehand, so that the timeout below shows ReadFile resetting the event.
    ASSERT_TRUE(SetEvent(read.overlapped.hEvent));
    read.start(peer.file());
    EXPECT_EQ(WaitForSingleObject(read.overlapped.hEvent, 0), DWORD{WAIT_TIMEOUT});
    EXPECT_FALSE(HasOverlappedIoCompleted(&read.overlapped));
    EXPECT_FALSE(GetOverlappedResult(peer.file(), &read.overlapped, &read.transferred, FALSE));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_IO_INCOMPLETE});

    peer.send(0x5A);
    // TRUE waits for the end of the read, so the checks below don't depend on how soon the message
    // arrives.
    EXPECT_TRUE(GetOverlappedResult(peer.file(), &read.overlapped, &read.transferred, TRUE));
    EXPECT_TRUE(HasOverlappedIoCompleted(&read.overlapped));
    EXPECT_EQ(WaitForSingleObject(read.overlapped.hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(read.transferred, OverlappedPeer::messageLength);
    EXPECT_EQ(read.buffer[1], 0x5A);
}

TEST(OverlappedIo, CancelledReadsEndAbortedAndCancelIoTakesOnlyTheCallingThreadsOnes) {
    OverlappedPeer peer;
    const HANDLE file = peer.file();
    Read first;
    Read second;
    Read fromOtherThread;
    first.start(file);
    second.start(file);
    // The other thread lives on while its read is pending.
    const HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE cancelled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        fromOtherThread.start(file);
        // Set after the read was issued, so three reads are pending once the main thread goes on.
        SetEvent(started);
        WaitForSingleObject(cancelled, INFINITE);
    });
    ASSERT_EQ(WaitForSingleObject(started, INFINITE), WAIT_OBJECT_0);

    EXPECT_TRUE(CancelIoEx(file, &second.overlapped));
    EXPECT_EQ(second.outcome(file), DWORD{ERROR_OPERATION_ABORTED});
    EXPECT_FALSE(CancelIoEx(file, &second.overlapped));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_FOUND});

    EXPECT_TRUE(CancelIo(file));
    EXPECT_EQ(first.outcome(file), DWORD{ERROR_OPERATION_ABORTED});
    // A zero wait that times out shows the other thread's read still pending after CancelIo.
    EXPECT_EQ(fromOtherThread.outcome(file, 0), DWORD{WAIT_TIMEOUT});
    // A null OVERLAPPED cancels the file's remaining requests, whichever thread issued them.
    EXPECT_TRUE(CancelIoEx(file, nullptr));
    EXPECT_EQ(fromOtherThread.outcome(file), DWORD{ERROR_OPERATION_ABORTED});
    SetEvent(cancelled);
    other.join();
    CloseHandle(started);
    CloseHandle(cancelled);
}

TEST(OverlappedIo, AReadEndsAbortedWhenTheThreadThatIssuedItEnds) {
    OverlappedPeer peer;
    Read read;
    std::thread([&] { read.start(peer.file()); }).join();
    EXPECT_EQ(read.outcome(peer.file()), DWORD{ERROR_OPERATION_ABORTED});
}

} // namespace
