/*
 * Provides the shared tests' PC on Windows itself. A peer is a named pipe with both ends in this
 * process: tests read from the overlapped client end, and send writes to the server end.
 */
#include "tests/platform/shared/TestPc.h"

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"

#include <gtest/gtest.h>

#include <string>

namespace test_pc {

void startWithoutDevices() {}

struct OverlappedPeer::Ends {
    HANDLE server = INVALID_HANDLE_VALUE;
    HANDLE client = INVALID_HANDLE_VALUE;
};

OverlappedPeer::OverlappedPeer()
    : ends_(std::make_unique<Ends>()) {
    static int count = 0;
    // Process ID and counter keep the names of parallel runs and of successive peers apart.
    const std::wstring name = L"\\\\.\\pipe\\sonoflash-test-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++count);
    // Opened without the overlapped flag, so send can write with a null OVERLAPPED and return when
    // the write is done.
    ends_->server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096,
                                     4096, 0, nullptr);
    EXPECT_NE(ends_->server, INVALID_HANDLE_VALUE) << GetLastError();
    ends_->client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    EXPECT_NE(ends_->client, INVALID_HANDLE_VALUE) << GetLastError();
}

OverlappedPeer::~OverlappedPeer() {
    CloseHandle(ends_->client);
    CloseHandle(ends_->server);
}

HANDLE OverlappedPeer::file() const {
    return ends_->client;
}

void OverlappedPeer::send(BYTE marker) {
    // As long as one read, so a single message completes a single pending read.
    const BYTE message[messageLength]{0x01, marker};
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(ends_->server, message, messageLength, &written, nullptr));
    EXPECT_EQ(written, messageLength);
}

} // namespace test_pc
