/*
 * Runs a DeviceDetector against simulated machines and checks what its listener signals, in which
 * order and with which data. A test installs a machine, subscribes with a watch list and waits on
 * the SignalLog, which collects the queued signals in the test's thread. Plugging and unplugging
 * devices on the machine afterwards drives the later signals. The machine has to be installed
 * before the subscription, since the first enumeration reports what is plugged in at that moment.
 */
#include "detect/DeviceDetector.h"
#include "detect/DeviceListener.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "platform/simulated/NotificationRegistry.h"
#include "platform/simulated/WindowManager.h"
#include "tests/detect/SignalLog.h"
#include "testsupport/cases/CaseName.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"
#include "testsupport/qt/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace detect;

using testsupport::serialDevice;
using Events = std::vector<std::string>;

// The device is known to the machine from the start but not plugged in, so the first enumeration
// counts 0 and a test can bring it in later with plug("boot").
std::shared_ptr<sim::Machine> installUnpluggedBootloader() {
    testsupport::MachineBuilder builder;
    builder.add(serialDevice("boot", 0x170D, 0x0100)).setup.plugged = false;
    return builder.install();
}

GUID hidClass() {
    GUID guid{};
    HidD_GetHidGuid(&guid);
    return guid;
}

// A detector watching through a DeviceListener whose signals reach this thread queued.
class DetectorWindows : public testing::Test {
protected:
    // release() empties the unique_ptr before Destroy runs, so the detector is not deleted a
    // second time. The detector goes here, while the listener and the log it signals to still
    // exist. After a test that destroyed the detector itself, release() yields null, so Destroy
    // has to accept null.
    void TearDown() override { DeviceDetector::Destroy(detector.release()); }

    // The list is this function's own copy, so the pointer passed on is good only for the duration
    // of the call.
    bool subscribe(std::vector<DeviceIdInfo> watchList) {
        return detector->Subscribe(&listener, watchList.data(),
                                   static_cast<unsigned>(watchList.size()));
    }
    // A product ID of 0 matches any product of the vendor: both 170d:0100 and 170d:0101 are
    // announced, 3f2a:0a4f is not.
    bool subscribeToBootloaders() { return subscribe({{InterfaceClassHid, 0x170D, 0}}); }

    // Declared first and therefore destroyed last, after the log, the listener and the detector
    // that work on it.
    std::shared_ptr<sim::Machine> machine;
    std::unique_ptr<DeviceDetector> detector{DeviceDetector::Create()};
    DeviceListener listener{nullptr};
    SignalLog log{listener};
};

TEST_F(DetectorWindows, PresentDevicesArriveAndThenTheEnumerationCompletes) {
    testsupport::MachineBuilder builder;
    builder.add(serialDevice("boot", 0x170D, 0x0100));
    // A plain device has no interface nodes between its USB node and its HID collection. The last
    // check of this test shows that its USB device ID is found all the same.
    builder.add(serialDevice("client", 0x170D, 0x0101)).setup.description.composite = false;
    builder.add(serialDevice("other", 0x3F2A, 0x0A4F));
    machine = builder.install();
    ASSERT_TRUE(subscribeToBootloaders());
    // The completion follows the arrivals, so once it is in the log both arrivals are there too.
    // Its number counts the matching devices: 2 of the 3 plugged in.
    ASSERT_TRUE(log.waitFor("complete 2"));
    EXPECT_EQ(log.events, (Events{"arrived 170d:0100", "arrived 170d:0101", "complete 2"}));

    const DeviceInstance& boot = log.arrived.at(0);
    const std::wstring path = testsupport::hidPath(*machine, 0x170D, 0x0100);
    EXPECT_EQ(boot.devicePath, path);
    // Position 0 means the ID starts with this text. The part after the last backslash is left
    // open, as the test does not set it.
    EXPECT_EQ(boot.instanceId.find(L"hid\\vid_170d&pid_0100&mi_00\\"), 0u);
    EXPECT_EQ(boot.usbDeviceId, L"USB\\VID_170D&PID_0100\\boot-serial");
    EXPECT_EQ(boot.name, L"HID-compliant device");
    EXPECT_FALSE(boot.hasFriendlyName);
    EXPECT_EQ(boot.id.idKind, 1);
    EXPECT_TRUE(boot.id.interfaceGuid == hidClass());
    EXPECT_EQ(log.arrived.at(1).usbDeviceId, L"USB\\VID_170D&PID_0101\\client-serial");
}

TEST_F(DetectorWindows, AnEmptySystemCompletesAtOnceThenDevicesArriveAndLeave) {
    machine = installUnpluggedBootloader();
    ASSERT_TRUE(subscribeToBootloaders());
    ASSERT_TRUE(log.waitFor("complete 0"));

    // The capture stays open until the removal has been delivered, because the lines looked for
    // below are written while the two notices are handled. Ending it earlier could miss the second
    // one.
    testing::internal::CaptureStderr();
    machine->plug("boot");
    // The arrival has to be seen before the device is unplugged. An interface that leaves before
    // it was identified is dropped, and then neither signal would come.
    ASSERT_TRUE(log.waitFor("arrived 170d:0100"));
    machine->unplug("boot");
    ASSERT_TRUE(log.waitFor("removed 170d:0100"));
    const std::string lines = testing::internal::GetCapturedStderr();

    // The end-of-enumeration mark stays first in the queue and is reached again by the arrival.
    EXPECT_EQ(log.events,
              (Events{"complete 0", "complete 0", "arrived 170d:0100", "removed 170d:0100"}));
    // These are addresses: the removal passes the very instance pointer that the arrival passed,
    // which lets a receiver match the two.
    EXPECT_EQ(log.removedPointers, log.arrivedPointers);
    EXPECT_NE(lines.find("DD: DBT_DEVICEARRIVAL\n"), std::string::npos);
    EXPECT_NE(lines.find("DD: DBT_DEVICEREMOVECOMPLETE\n"), std::string::npos);
}

TEST_F(DetectorWindows, DetectorsShareOneWindowClassThatOutlivesEachOfThem) {
    machine = installUnpluggedBootloader();
    ASSERT_TRUE(subscribeToBootloaders());
    ASSERT_TRUE(log.waitFor("complete 0"));
    const auto& windows = platform::simulated::WindowManager::instance();
    // Taken after the first subscription, so the shared class is already counted and any later
    // rise means another registration.
    const std::size_t classes = windows.classCount();

    DeviceListener otherListener{nullptr};
    SignalLog otherLog{otherListener};
    const std::unique_ptr<DeviceDetector> other{DeviceDetector::Create()};
    DeviceIdInfo watch{InterfaceClassHid, 0x170D, 0};
    ASSERT_TRUE(other->Subscribe(&otherListener, &watch, 1));
    DeviceDetectorListener quiet;
    // Each round subscribes, unsubscribes, subscribes again and then destroys the detector while
    // it is still subscribed. None of this may add a window class or remove the one the other two
    // detectors use.
    for (int i = 0; i < 3; ++i) {
        DeviceDetector* passing = DeviceDetector::Create();
        EXPECT_TRUE(passing->Subscribe(&quiet, &watch, 1));
        passing->Unsubscribe();
        EXPECT_TRUE(passing->Subscribe(&quiet, &watch, 1));
        DeviceDetector::Destroy(passing);
    }
    EXPECT_EQ(windows.classCount(), classes);

    machine->plug("boot");
    ASSERT_TRUE(log.waitFor("arrived 170d:0100"));
    ASSERT_TRUE(otherLog.waitFor("arrived 170d:0100"));
    // The detector that subscribed first goes while the other still watches. The removal below
    // reaches the other only if its window and the shared class survive this. TearDown then finds
    // the pointer already released.
    DeviceDetector::Destroy(detector.release());
    machine->unplug("boot");
    ASSERT_TRUE(otherLog.waitFor("removed 170d:0100"));
    EXPECT_EQ(windows.classCount(), classes);
}

TEST_F(DetectorWindows, TheSamePathInOtherLetterCaseIsNotAnnouncedAgain) {
    testsupport::MachineBuilder builder;
    builder.add(serialDevice("boot", 0x170D, 0x0100));
    builder.add(serialDevice("later", 0x170D, 0x0101)).setup.plugged = false;
    machine = builder.install();
    ASSERT_TRUE(subscribeToBootloaders());
    ASSERT_TRUE(log.waitFor("complete 1"));
    // A named copy, because the iterator found below points into its list of interfaces and is
    // read after the search.
    const sim::DeviceTree tree = machine->deviceTree();
    const auto entry =
        std::ranges::find(tree.interfaces(), testsupport::hidPath(*machine, 0x170D, 0x0100),
                          &sim::DeviceInterface::path);
    ASSERT_NE(entry, tree.interfaces().end());
    // The system announces the present interface once more, in its own letter case.
    platform::simulated::NotificationRegistry::instance().interfaceArrived(*entry);
    // The second device serves as a marker. A repeated arrival of the first would stand in the log
    // before this one, so waiting for it is enough to show that none came.
    machine->plug("later");
    ASSERT_TRUE(log.waitFor("arrived 170d:0101"));
    EXPECT_EQ(log.events, (Events{"arrived 170d:0100", "complete 1", "arrived 170d:0101"}));
}

TEST_F(DetectorWindows, AnInterfaceThatLeavesBeforeItWasIdentifiedIsDroppedSilently) {
    // The driver installation keeps the arrival thread waiting for half a second.
    testsupport::MachineBuilder builder;
    sim::DeviceSetup& brief = builder.add(serialDevice("brief", 0x170D, 0x0100)).setup;
    brief.plugged = false;
    brief.installUs = 500'000'000;
    builder.add(serialDevice("later", 0x170D, 0x0101)).setup.plugged = false;
    machine = builder.install();
    ASSERT_TRUE(subscribeToBootloaders());
    ASSERT_TRUE(log.waitFor("complete 0"));
    // Nothing is awaited between these calls, so "brief" is gone again while its arrival is still
    // held up. The arrival of "later" then marks the point by which any signal for "brief" would
    // have been logged.
    machine->plug("brief");
    machine->unplug("brief");
    machine->plug("later");
    ASSERT_TRUE(log.waitFor("arrived 170d:0101"));
    EXPECT_EQ(log.events, (Events{"complete 0", "complete 0", "arrived 170d:0101"}));
}

// The expected arrivals are written in ascending order, since the test sorts what it gets. Their
// number is also the count expected in the completion signal.
struct WatchCase {
    const char* name;
    std::vector<DeviceIdInfo> watchList;
    Events arrivals;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WatchLists : public DetectorWindows, public testing::WithParamInterface<WatchCase> {};

TEST_P(WatchLists, AnnounceTheDevicesOfTheFirstMatchingEntry) {
    testsupport::MachineBuilder builder;
    builder.add(serialDevice("boot", 0x170D, 0x0100));
    builder.add(serialDevice("client", 0x170D, 0x0101));
    builder.add(serialDevice("other", 0x3F2A, 0x0A4F));
    machine = builder.install();
    ASSERT_TRUE(subscribe(GetParam().watchList));
    // "TwoEntries" expects two IDs and so waits for "complete 2". A device counted once too often
    // would change the number, and the wait would fail.
    const std::string complete = "complete " + std::to_string(GetParam().arrivals.size());
    ASSERT_TRUE(log.waitFor(complete));
    Events arrivals;
    for (const auto& instance : log.arrived)
        arrivals.push_back(SignalLog::idText(instance));
    // The order of arrival is not part of this check, so the IDs are sorted to compare with the
    // table.
    std::ranges::sort(arrivals);
    EXPECT_EQ(arrivals, GetParam().arrivals);
}

// Given as a plain GUID to show that a watch entry takes a class GUID as well as one of the
// InterfaceClass values.
const GUID usbDeviceClass{
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// A 0 stands for any vendor or any product. {0, 0x0A4F} finds only 3f2a:0a4f, because the other
// two devices have products 0100 and 0101. In "TwoEntries" the device 170d:0100 fits neither entry
// and is left out.
INSTANTIATE_TEST_SUITE_P(
    , WatchLists,
    testing::Values(
        WatchCase{"OneDevice", {{InterfaceClassHid, 0x170D, 0x0100}}, {"170d:0100"}},
        WatchCase{"AnyProduct", {{InterfaceClassHid, 0x170D, 0}}, {"170d:0100", "170d:0101"}},
        WatchCase{"AnyVendor", {{InterfaceClassHid, 0, 0x0A4F}}, {"3f2a:0a4f"}},
        WatchCase{
            "Everything", {{InterfaceClassHid, 0, 0}}, {"170d:0100", "170d:0101", "3f2a:0a4f"}},
        WatchCase{"TwoEntries",
                  {{InterfaceClassHid, 0x170D, 0x0101}, {InterfaceClassHid, 0x3F2A, 0}},
                  {"170d:0101", "3f2a:0a4f"}},
        WatchCase{"ClassByGuid", {{usbDeviceClass, 0x3F2A, 0x0A4F}}, {"3f2a:0a4f"}},
        WatchCase{
            "UsbDevices", {{InterfaceClassUsbDevice, 0x170D, 0}}, {"170d:0100", "170d:0101"}}),
    CaseName());

TEST_F(DetectorWindows, OpensOnlyDevicesItHoldsThatHaveNoProblem) {
    testsupport::MachineBuilder builder;
    builder.add(serialDevice("boot", 0x170D, 0x0100));
    builder.add(serialDevice("broken", 0x170D, 0x0101))
        .setup.description.interfaces[0]
        .collections[0]
        .problem = 10;
    machine = builder.install();
    ASSERT_TRUE(subscribeToBootloaders());
    ASSERT_TRUE(log.waitFor("complete 2"));
    // Returns the detector's own instance pointer. The result of the search is dereferenced
    // unchecked, so the ID must be among the arrivals; the wait for "complete 2" ensures that for
    // both devices.
    const auto byId = [&](const char* id) {
        return *std::ranges::find(log.arrivedPointers, id, [](DeviceInstance* instance) {
            return SignalLog::idText(*instance);
        });
    };

    testing::internal::CaptureStderr();
    // The problem set on the collection above, 10, appears in the message in hexadecimal and in
    // decimal, and the open is refused.
    EXPECT_EQ(detector->OpenDevice(byId("170d:0101"), 3, 3, nullptr, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Device with status 1802402 has problem 0xa (10)\n");

    // The changes go into a copy, so the detector's own instance stays as it was. The instance ID
    // still names a working device; the altered path alone makes the open fail.
    DeviceInstance unknown = *byId("170d:0100");
    unknown.devicePath += L"x";
    EXPECT_EQ(detector->OpenDevice(&unknown, 3, 3, nullptr, 0), INVALID_HANDLE_VALUE);

    // Without an instance ID the status is not looked at; the path alone is enough.
    DeviceInstance pathOnly = *byId("170d:0100");
    pathOnly.instanceId.clear();
    // The upper-case path is still found, so the detector compares paths without regard to letter
    // case.
    std::ranges::transform(pathOnly.devicePath, pathOnly.devicePath.begin(),
                           [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    const HANDLE handle = detector->OpenDevice(&pathOnly, 3, 3, nullptr, 0);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    detector->CloseDevice(handle);
    // That this succeeds shows that CloseDevice left the handle open; closing it remains the
    // caller's task.
    EXPECT_TRUE(CloseHandle(handle));
}

} // namespace
