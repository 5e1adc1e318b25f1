#pragma once

// What the shared platform tests run on: the simulated PC here, the PC itself on Windows.

#include "platform/WindowsTypes.h"

#include <memory>

namespace test_pc {

// A PC without devices whose clock runs in real time: a new machine on the simulated PC,
// nothing to do on Windows.
void startWithoutDevices();

// A file open for overlapped I/O whose reads wait until its far end sends: a headset whose chip
// echoes each output report on the simulated PC, a named pipe on Windows.
class OverlappedPeer {
public:
    // The length of what the far end sends, and of every read.
    static constexpr DWORD messageLength = 33;

    OverlappedPeer();
    ~OverlappedPeer();
    OverlappedPeer(const OverlappedPeer&) = delete;
    OverlappedPeer& operator=(const OverlappedPeer&) = delete;

    HANDLE file() const;
    // The far end sends one message whose second byte is `marker`; returns when it is sent.
    void send(BYTE marker);

private:
    struct Ends;
    std::unique_ptr<Ends> ends_;
};

} // namespace test_pc
