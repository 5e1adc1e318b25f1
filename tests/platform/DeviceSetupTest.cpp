/*
 * Queries a simulated headset through the SetupAPI and Configuration Manager calls and compares
 * the ids, paths, sizes and error codes they give. The fixture installs the machine first and then
 * opens a set of the HID interfaces present, from which tests take an entry or its device node;
 * one test locates its node by instance id instead. Several calls are made twice, once to learn
 * the size and once to fetch the data. The pending installation test builds its own machine and
 * steers its clock.
 */
#include "platform/DeviceManagement.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "sim/machine/Machine.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Shares its name with sim::DeviceSetup, which is why the lambda in SetUp() has to qualify that
// type.
class DeviceSetup : public testing::Test {
protected:
    void SetUp() override {
        // Leaves the headset a single collection whose values show up again in the tests:
        // interface number 3 as MI_03, usage page 12 as UP:000C and problem 10 as
        // CM_PROB_FAILED_START.
        machine = testsupport::installEchoHeadset([](sim::DeviceSetup& headset) {
            sim::HidCollectionDescription collection = testsupport::hidCollection();
            collection.capabilities.usagePage = 12;
            collection.problem = 10;
            headset.description.interfaces = {{.number = 3, .collections = {collection}}};
        });
        HidD_GetHidGuid(&hid);
        // DIGCF_DEVICEINTERFACE makes the GUID count as an interface class and not as a setup
        // class. The machine has to be installed before, since only devices present are listed.
        set = SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        ASSERT_NE(set, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set)); }

    // The initialiser sets cbSize, which the call requires, and zeroes the rest. A function that
    // returns a value cannot use ASSERT_TRUE, so a failure is recorded and the zeroed struct is
    // returned.
    SP_DEVINFO_DATA firstDevice() {
        SP_DEVINFO_DATA device{sizeof(SP_DEVINFO_DATA)};
        EXPECT_TRUE(SetupDiEnumDeviceInfo(set, 0, &device));
        return device;
    }

    std::shared_ptr<sim::Machine> machine;
    GUID hid{};
    HDEVINFO set = INVALID_HANDLE_VALUE;
};

TEST_F(DeviceSetup, InterfaceDetailsTakeASizeQueryAndEndWithNoMoreItems) {
    SP_DEVICE_INTERFACE_DATA entry{sizeof(SP_DEVICE_INTERFACE_DATA)};
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &hid, 0, &entry));
    EXPECT_TRUE(entry.InterfaceClassGuid == hid);

    DWORD size = 0;
    // The call without a buffer fails by design, yet it still writes the number of bytes needed.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &size, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
    std::vector<BYTE> buffer(size);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
    // The size of the declared struct and not of the buffer; the path runs on beyond it.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // One byte short is refused with the same error, so the size reported is exact.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size - 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, nullptr, nullptr));
    EXPECT_EQ(std::wstring(detail->DevicePath), testsupport::hidPaths(*machine).at(0));
    // The enumeration gives the path in lower case, whereas device notices carry it in upper case.
    EXPECT_EQ(std::wstring(detail->DevicePath).find(L"\\\\?\\hid#vid_3f2a&pid_0a4f&mi_03#"), 0u);

    // The set holds one interface of one device, so index 1 is already past the end in both
    // enumerations.
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &hid, 1, &entry));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NO_MORE_ITEMS});
    SP_DEVINFO_DATA device{sizeof(SP_DEVINFO_DATA)};
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 1, &device));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NO_MORE_ITEMS});
}

TEST_F(DeviceSetup, HardwareIdsAreAMultiStringAndMissingNamesAreInvalidData) {
    SP_DEVINFO_DATA device = firstDevice();
    DWORD type = 0;
    DWORD size = 0;
    std::vector<wchar_t> ids(260);
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, &type,
                                                  reinterpret_cast<PBYTE>(ids.data()),
                                                  ids.size() * sizeof(wchar_t), &size));
    EXPECT_EQ(type, DWORD{REG_MULTI_SZ});
    std::vector<std::wstring> strings;
    // Steps over each string and its terminator and stops at the empty string that closes the
    // list.
    for (const wchar_t* id = ids.data(); *id; id += std::wcslen(id) + 1)
        strings.emplace_back(id);
    // The order matters: the ids go from the most specific to the most general.
    EXPECT_EQ(strings, (std::vector<std::wstring>{L"HID\\VID_3F2A&PID_0A4F&REV_0102&MI_03",
                                                  L"HID\\VID_3F2A&PID_0A4F&MI_03",
                                                  L"HID_DEVICE_UP:000C_U:0001", L"HID_DEVICE"}));
    // The 5 stands for four terminators and the closing one. The lengths are 36, 27, 25 and 10, so
    // 98 + 5 = 103 characters are counted, in bytes.
    EXPECT_EQ(size,
              (strings[0].size() + strings[1].size() + strings[2].size() + strings[3].size() + 5) *
                  sizeof(wchar_t));

    wchar_t text[64]{};
    EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_ENUMERATOR_NAME, &type,
                                                  reinterpret_cast<PBYTE>(text), sizeof(text),
                                                  nullptr));
    EXPECT_EQ(std::wstring(text), L"HID");
    // A property the device does not have is told from a short buffer by its error code.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, &type,
                                                   reinterpret_cast<PBYTE>(text), sizeof(text),
                                                   nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_DATA});
}

// The size call leaves out the terminator, so the buffer gets one character more, which the final
// resize drops again.
std::wstring deviceId(DEVINST node) {
    ULONG length = 0;
    EXPECT_EQ(CM_Get_Device_ID_Size(&length, node, 0), DWORD{CR_SUCCESS});
    std::wstring id(length + 1, L'\0');
    EXPECT_EQ(CM_Get_Device_IDW(node, id.data(), length + 1, 0), DWORD{CR_SUCCESS});
    id.resize(length);
    return id;
}

TEST_F(DeviceSetup, TheParentWalkClimbsFromTheCollectionToTheRoot) {
    SP_DEVINFO_DATA device = firstDevice();
    wchar_t instanceId[260]{};
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdW(set, &device, instanceId, 260, nullptr));
    DEVINST node = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&node, instanceId, CM_LOCATE_DEVNODE_NORMAL), DWORD{CR_SUCCESS});
    // Locating by instance id and enumerating the set must lead to the same node.
    EXPECT_EQ(node, device.DevInst);

    std::vector<std::wstring> chain;
    // Each round records the parent and then climbs to it. The walk ends when the root has no
    // parent to give, so the root is the last entry and the collection itself is not in the chain.
    for (DEVINST parent = 0; CM_Get_Parent(&parent, node, 0) == CR_SUCCESS; node = parent)
        chain.push_back(deviceId(parent));
    // Entry 3, between the hub and the root, is covered by this count alone.
    ASSERT_EQ(chain.size(), 5u);
    EXPECT_EQ(chain[0].find(L"USB\\VID_3F2A&PID_0A4F&MI_03\\"), 0u);
    EXPECT_EQ(chain[1].find(L"USB\\VID_3F2A&PID_0A4F\\"), 0u);
    EXPECT_EQ(chain[2].find(L"USB\\ROOT_HUB30\\"), 0u);
    EXPECT_EQ(chain[4], L"HTREE\\ROOT\\0");
}

TEST_F(DeviceSetup, LocationPathsTakeASizeQueryAndComeAsAStringList) {
    DEVINST node = 0;
    // A writable array, because the call takes the id through a non-const pointer.
    wchar_t usbDevice[] = L"USB\\VID_3F2A&PID_0A4F\\A1";
    ASSERT_EQ(CM_Locate_DevNodeW(&node, usbDevice, CM_LOCATE_DEVNODE_NORMAL), DWORD{CR_SUCCESS});
    DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
    ULONG size = 0;
    // The size query fails with the buffer error but fills in the type as well as the size.
    ASSERT_EQ(
        CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_LocationPaths, &type, nullptr, &size, 0),
        DWORD{CR_BUFFER_SMALL});
    EXPECT_EQ(type, DEVPROPTYPE{DEVPROP_TYPE_STRING_LIST});
    // Two strings with a terminator each, and one more to close the list. The nulls are appended
    // as characters, since a string built from a literal would stop at the first one.
    const std::wstring expected = std::wstring(L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)") + L'\0' +
                                  L"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)" +
                                  L'\0' + L'\0';
    ASSERT_EQ(size, expected.size() * sizeof(wchar_t));

    std::vector<BYTE> buffer(size);
    // A variable of its own, because the call overwrites it with the size needed: it goes in as
    // size - 1 and comes back as size.
    ULONG tooSmall = size - 1;
    EXPECT_EQ(CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_LocationPaths, &type, buffer.data(),
                                       &tooSmall, 0),
              DWORD{CR_BUFFER_SMALL});
    EXPECT_EQ(tooSmall, size);
    // Reset so that the check below proves that the successful call wrote the type.
    type = DEVPROP_TYPE_EMPTY;
    ASSERT_EQ(CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_LocationPaths, &type, buffer.data(),
                                       &size, 0),
              DWORD{CR_SUCCESS});
    EXPECT_EQ(type, DEVPROPTYPE{DEVPROP_TYPE_STRING_LIST});
    // Built with an explicit length so that the embedded nulls are compared too.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(buffer.data()), size / sizeof(wchar_t)),
              expected);
}

TEST_F(DeviceSetup, CollectionsAndOtherPropertiesHaveNoValue) {
    const SP_DEVINFO_DATA collection = firstDevice();
    DEVPROPKEY otherKey = DEVPKEY_Device_LocationPaths;
    // A property key is a set id plus a number, so this one names another property of the same
    // set.
    otherKey.pid = 15;
    DEVINST usbDevice = 0;
    DEVINST interfaceNode = 0;
    // Two steps up: from the collection to its USB interface, and from there to the USB device.
    ASSERT_EQ(CM_Get_Parent(&interfaceNode, collection.DevInst, 0), DWORD{CR_SUCCESS});
    ASSERT_EQ(CM_Get_Parent(&usbDevice, interfaceNode, 0), DWORD{CR_SUCCESS});
    // The first case asks the wrong node for a known key, the second asks the right node for an
    // unknown one.
    const std::pair<DEVINST, const DEVPROPKEY*> cases[] = {
        {collection.DevInst, &DEVPKEY_Device_LocationPaths}, {usbDevice, &otherKey}};
    for (const auto& [node, key] : cases) {
        DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
        ULONG size = 0;
        EXPECT_EQ(CM_Get_DevNode_PropertyW(node, key, &type, nullptr, &size, 0),
                  DWORD{CR_NO_SUCH_VALUE});
    }
}

TEST_F(DeviceSetup, NodeStatusCarriesTheProblemCode) {
    SP_DEVINFO_DATA device = firstDevice();
    ULONG status = 0;
    ULONG problem = 0;
    ASSERT_EQ(CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0), DWORD{CR_SUCCESS});
    // The flag says that there is a problem code; the number itself comes back separately.
    EXPECT_TRUE(status & DN_HAS_PROBLEM);
    EXPECT_EQ(problem, ULONG{CM_PROB_FAILED_START});
}

TEST(PendingInstallations, AreWaitedForOnTheMachineClock) {
    const auto machine = testsupport::installEchoHeadset([](sim::DeviceSetup& headset) {
        // 60,000,000 microseconds are 60 seconds, far beyond the 1000 ms of the first wait.
        headset.installUs = 60'000'000;
        headset.plugged = false;
    });
    // The time stands from the plug until the first wait has begun, so that the installation is
    // still pending then however slowly this thread goes on.
    sim::Clock& clock = machine->clock();
    // Only its address is used: the same one is passed to set the hold and to lift it.
    const int holder = 0;
    clock.hold(&holder, 0);
    machine->plug("headset");
    // Needs a thread of its own, since this one is about to block in the wait whose start is being
    // watched for.
    auto lifted = std::async(std::launch::async, [&] {
        while (clock.waiters() == 0)
            std::this_thread::yield();
        clock.hold(&holder, std::nullopt);
    });
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(1000), DWORD{WAIT_TIMEOUT});
    lifted.get();
    // The unlimited wait lasts until the installation is done, after which a wait of 0 finds
    // nothing pending.
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(0), WAIT_OBJECT_0);
}

} // namespace
