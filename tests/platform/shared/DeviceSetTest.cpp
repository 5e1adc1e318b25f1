/*
 * Checks two well-known identifiers and how a device set without members behaves. It goes through
 * the platform's functions alone and gets its PC from the shared helper, so nothing here depends
 * on how that PC is made.
 */
#include "platform/DeviceManagement.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "tests/platform/shared/TestPc.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceSets, TheHidClassHasItsWellKnownGuid) {
    test_pc::startWithoutDevices();
    GUID hid{};
    HidD_GetHidGuid(&hid);
    const GUID expected{
        0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    EXPECT_TRUE(hid == expected);
}

// Compares constants only, so no PC has to be started.
TEST(DeviceSets, LocationPathsHaveTheirWellKnownPropertyKey) {
    const GUID expected{
        0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}};
    EXPECT_TRUE(DEVPKEY_Device_LocationPaths.fmtid == expected);
    EXPECT_EQ(DEVPKEY_Device_LocationPaths.pid, DEVPROPID{37});
}

TEST(DeviceSets, OneOfAClassWithoutDevicesHasNoInterfacesAndNoDevices) {
    test_pc::startWithoutDevices();
    const GUID unused{0x5E0B8D3C, 0x2F41, 0x4C7A, {0x9B, 0x16, 0x73, 0xD2, 0x0E, 0xA4, 0x51, 0xC8}};
    const HDEVINFO set =
        SetupDiGetClassDevsW(&unused, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // Finding nothing is no failure: the set is valid but empty, and it still has to be destroyed.
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    // The first member holds the record's own size, which SetupAPI checks before it fills the
    // record.
    SP_DEVICE_INTERFACE_DATA entry{sizeof(SP_DEVICE_INTERFACE_DATA)};
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &unused, 0, &entry));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NO_MORE_ITEMS});
    SP_DEVINFO_DATA device{sizeof(SP_DEVINFO_DATA)};
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &device));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NO_MORE_ITEMS});
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

} // namespace
