/*
 * Checks that a USB location names the port a device is plugged into: it stays the same while a
 * headset turns into its bootloader, differs between ports and is empty for a device that is not
 * found. The location can be looked up by a HID interface path or by a USB device ID, and both
 * ways must agree. Each test installs a simulated machine and takes the paths from it.
 */
#include "detect/UsbLocation.h"
#include "detect/DeviceIdentification.h"
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "testsupport/cases/CaseName.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"
#include "testsupport/qt/EventLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace detect;

constexpr int headsetVendor = 0x3F2A;
constexpr int headsetProduct = 0x0A4F;
constexpr int bootloaderVendor = 0x170D;
constexpr int bootloaderProduct = 0x0100;

// A headset of the one model with an Avnera chip, in `mode`, at `place`.
testsupport::DeviceEntry avneraHeadset(const char* name, const char* mode, sim::UsbLocation place) {
    testsupport::DeviceEntry device = testsupport::withOwnSerial(
        testsupport::avneraDevice(name, headsetVendor, headsetProduct, {{"mode", mode}}));
    device.setup.location = place;
    return device;
}

// The chip's exit command: the device leaves and comes back as its bootloader.
void sendExit(const std::wstring& path) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    // ASSERT needs a function returning void and ends only this one. The caller goes on and fails
    // at its wait for the second bootloader.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The first byte is the report ID, as HidD_SetFeature expects. The bytes not set here stay 0.
    std::vector<BYTE> report(263);
    report[0] = 0xFF;
    report[1] = 0x02;
    report[3] = 0x0A;
    EXPECT_TRUE(HidD_SetFeature(file, report.data(), static_cast<ULONG>(report.size())));
    CloseHandle(file);
}

// The search is case-sensitive and relies on the lower-case form the paths have. The list is empty
// when no device is in its bootloader.
std::vector<std::wstring> bootloaderPaths(const sim::Machine& machine) {
    std::vector<std::wstring> paths;
    for (const auto& path : testsupport::hidPaths(machine)) {
        if (path.find(L"vid_170d&pid_0100") != std::wstring::npos)
            paths.push_back(path);
    }
    return paths;
}

std::wstring usbDeviceIdOf(const std::wstring& path) {
    GUID hid{};
    HidD_GetHidGuid(&hid);
    DeviceInstance instance;
    // EXPECT and not ASSERT, as the function returns a value. After a failure the lookup goes on
    // with whatever ID the instance holds.
    EXPECT_TRUE(identifyDevice(hid, path, instance));
    return instance.usbDeviceId;
}

TEST(UsbLocation, StaysWithAHeadsetThroughItsBootloaderAndNotWithAnotherOne) {
    // A second headset of the model waits in its bootloader at the next port of the same hub.
    testsupport::MachineBuilder builder;
    builder.add(avneraHeadset("target", "normal", {.hub = 2, .port = 3}));
    builder.add(avneraHeadset("waiting", "bootloader", {.hub = 2, .port = 4}));
    const auto machine = builder.install();
    const std::wstring targetPath = testsupport::hidPath(*machine, headsetVendor, headsetProduct);
    // Noted before the exit command, when only one bootloader is present. Later it is the means to
    // tell the two apart, as both have the same vendor and product ID.
    const std::wstring waitingPath = bootloaderPaths(*machine).at(0);
    const std::wstring before = usbLocationOfInterface(targetPath);
    // The end of the text follows the place given to the machine: hub 2 and port 3 become
    // USB(2)#USB(3), and the waiting headset at port 4 ends in USB(4). This has to be read before
    // the exit, since the path leads nowhere afterwards.
    EXPECT_EQ(before, L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)");
    const std::wstring waiting = usbLocationOfDevice(usbDeviceIdOf(waitingPath));
    EXPECT_EQ(waiting, L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)");

    sendExit(targetPath);
    ASSERT_TRUE(waitUntil([&] { return bootloaderPaths(*machine).size() == 2; }));
    std::vector<std::wstring> arrived = bootloaderPaths(*machine);
    // Takes away the headset that was waiting all along, which leaves the path under which the
    // target came back.
    std::erase(arrived, waitingPath);
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(usbLocationOfDevice(usbDeviceIdOf(arrived[0])), before);
    EXPECT_EQ(usbLocationOfInterface(arrived[0]), before);
    EXPECT_EQ(usbLocationOfInterface(targetPath), L"");
}

struct PlacesCase {
    const char* name;
    sim::UsbLocation first;
    sim::UsbLocation second;
    bool composite = true;
};

class DifferentPorts : public testing::TestWithParam<PlacesCase> {};

TEST_P(DifferentPorts, GiveDifferentLocations) {
    testsupport::MachineBuilder builder;
    // The two devices have different product IDs so that each can be found by its own path. The
    // tuple holds the product as an int, hence the conversion.
    for (const auto& [name, product, place] : {std::tuple{"first", 0x0100, GetParam().first},
                                               std::tuple{"second", 0x0101, GetParam().second}}) {
        sim::DeviceSetup& device =
            builder.add(testsupport::serialDevice(name, 0x170D, std::uint16_t(product))).setup;
        device.location = place;
        device.description.composite = GetParam().composite;
    }
    const auto machine = builder.install();
    const std::wstring first =
        usbLocationOfInterface(testsupport::hidPath(*machine, bootloaderVendor, bootloaderProduct));
    const std::wstring second =
        usbLocationOfInterface(testsupport::hidPath(*machine, 0x170D, 0x0101));
    // An empty location differs from a real one, so the inequality alone would also pass if one of
    // the two lookups had failed.
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(second.empty());
    EXPECT_NE(first, second);
}

// Two of the pairs share their last port number and differ only in what lies above it. Port 1 of
// hubs 3 and 4 gives USB(3)#USB(1) and USB(4)#USB(1), so a comparison of the port alone would mix
// them up.
INSTANTIATE_TEST_SUITE_P(
    , DifferentPorts,
    testing::Values(PlacesCase{"RootHubPorts", {.port = 1}, {.port = 2}},
                    // Plain devices hang straight below the hub, which has IDs of its own.
                    PlacesCase{
                        "PortsOfOneHub", {.hub = 3, .port = 1}, {.hub = 3, .port = 2}, false},
                    PlacesCase{"OnePortOfTwoHubs", {.hub = 3, .port = 1}, {.hub = 4, .port = 1}},
                    PlacesCase{"ARootPortAndAPortOfItsHub", {.port = 2}, {.hub = 3, .port = 2}}),
    CaseName());

// The function under test is part of the case, so that both kinds of lookup share one test.
struct UnknownCase {
    const char* name;
    std::wstring (*location)(const std::wstring&);
    const wchar_t* text;
};

class UnknownDevices : public testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownDevices, HaveNoLocation) {
    testsupport::MachineBuilder builder;
    builder.add(testsupport::serialDevice("headset", headsetVendor, headsetProduct));
    builder.install();
    EXPECT_EQ(GetParam().location(GetParam().text), L"");
}

// The first path and the first device ID are well formed but belong to no device of the machine;
// the headset's own ID ends in "headset-serial". The result is an empty text in these cases, for
// empty input and for a node that exists but has no location.
INSTANTIATE_TEST_SUITE_P(
    , UnknownDevices,
    testing::Values(UnknownCase{"InterfacePath", usbLocationOfInterface,
                                L"\\\\?\\hid#vid_3f2a&pid_0a4f&mi_03#9&0&0&0000#"
                                L"{4d1e55b2-f16f-11cf-88cb-001111000030}"},
                    UnknownCase{"EmptyPath", usbLocationOfInterface, L""},
                    UnknownCase{"DeviceId", usbLocationOfDevice,
                                L"USB\\VID_3F2A&PID_0A4F\\other-serial"},
                    UnknownCase{"EmptyDeviceId", usbLocationOfDevice, L""},
                    // The root of the tree sits on no bus.
                    UnknownCase{"NodeWithoutLocation", usbLocationOfDevice, L"HTREE\\ROOT\\0"}),
    CaseName());

} // namespace
