/*
 * Provides the shared tests' PC on the simulated machine. A peer installs a headset that echoes
 * output reports and opens its first collection, so a write by send comes back as the input report
 * a pending read waits for.
 */
#include "tests/platform/shared/TestPc.h"

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

namespace test_pc {

void startWithoutDevices() {
    testsupport::MachineBuilder(1).install();
}

struct OverlappedPeer::Ends {
    // Declared before `file`, because members are initialised in this order and the collection can
    // only be opened on an installed machine.
    std::shared_ptr<sim::Machine> machine = testsupport::installEchoHeadset();
    HANDLE file = testsupport::openFirstCollection();
};

OverlappedPeer::OverlappedPeer()
    : ends_(std::make_unique<Ends>()) {
    EXPECT_NE(ends_->file, INVALID_HANDLE_VALUE);
}

OverlappedPeer::~OverlappedPeer() {
    CloseHandle(ends_->file);
}

HANDLE OverlappedPeer::file() const {
    return ends_->file;
}

void OverlappedPeer::send(BYTE marker) {
    // The headset's chip answers each output report (37 bytes) with an input report that
    // starts with the same bytes.
    BYTE report[37]{0x01, marker};
    // The file is overlapped, so the write needs a request of its own, waited for below.
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    WriteFile(ends_->file, report, sizeof(report), nullptr, &overlapped);
    EXPECT_TRUE(GetOverlappedResult(ends_->file, &overlapped, &written, TRUE));
    CloseHandle(overlapped.hEvent);
}

} // namespace test_pc
