/*
 * Exercises the search for a Conexant device and the connection made from it, on simulated
 * machines whose devices differ in report lengths, signature, IDs and path. Connect returns an
 * object carrying two references, which the tests drop together; the ConnectDevice functions leave
 * one with the caller and one in a current-device slot that the next connection attempt empties or
 * refills. Results are judged by status, interface details and reference counts, by the captured
 * log, and by whether an interface can be opened without sharing.
 */
#include "cxaudio/discovery/Connect.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/discovery/CurrentDevice.h"
#include "cxaudio/discovery/DeviceHandle.h"
#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "testsupport/conexant/ConexantMachine.h"
#include "testsupport/cxaudio/RecordingSinks.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

using namespace cxaudio;
using conexant_machine::deviceEntry;
using conexant_machine::HidDevice;

namespace {

class ConnectTest : public RecordingSinks {
protected:
    // Connect's two references, dropped together.
    static void releaseBoth(CxAudioHidDevice* device) {
        device->Release();
        device->Release();
    }

    // Opened without sharing: fails while any other handle reads or writes the interface.
    static HANDLE openAlone(const std::wstring& path) {
        return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    }

    // Compares whole lines, so the sink's "CON:" prefix and the closing "\r\n" belong in the
    // argument.
    bool logged(const std::string& line) const {
        return std::count(logSink.lines.begin(), logSink.lines.end(), line) > 0;
    }
};

TEST_F(ConnectTest, EmptyMachineHasNoDeviceToFind) {
    conexant_machine::install({});
    // A value that the expected status differs from, so that the check below also proves that
    // Connect wrote it.
    std::int32_t status = -1;
    // Type -1 and IDs of 0 leave the search unrestricted.
    EXPECT_EQ(Connect(-1, 0, 0, &status), nullptr);
    EXPECT_EQ(status, StatusDeviceNotFound);
    const std::vector<std::string> expected = {
        "CON:====== Lib Version: 1.0.48.0\r\n",
        "CON:Connect()\r\n",
        "CON:CreateMutex()\r\n",
        "CON:HidD_GetHidGuid()\r\n",
        "CON:SetupDiGetClassDevs()\r\n",
        "CON:------- Device # : 0x0 (0)\r\n",
        "CON:SetupDiEnumDeviceInterfaces()\r\n",
        "CON:SetupDiEnumDeviceInterfaces: last device\r\n",
        "CON:SetupDiDestroyDeviceInfoList()\r\n",
        "CON:Requested Conexant HID Audio device is not found\r\n",
    };
    // Compares the complete log in order, so an additional, missing or moved line fails the test.
    EXPECT_EQ(logSink.lines, expected);
    EXPECT_TRUE(errorSink.lines.empty());
}

struct IdentificationCase {
    const char* name;
    HidDevice device;
    // What Connect is asked for.
    std::int32_t deviceType;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::int32_t status;
    // For cases that expect no device, this and the flags are not looked at: the test returns
    // after checking for null.
    std::int32_t foundType;
    std::uint32_t foundFlags;
};

// Report lengths 3 and 6 are those of the CX20562; the signature and the IDs then decide whether
// the device passes as one. A null signature leaves out string 41.
HidDevice cx20562Like(const char* signature, std::uint16_t vendorId = 0x3F2A,
                      std::uint16_t productId = 0x0A4F) {
    return {"headset", vendorId, productId, 3, 6, signature, {}};
}

// The requested type is compared with the type finally settled on. The device with IDs 0x0572 and
// 0x1410 is reported as type 1 with flag 0x40 when any type will do, but the same device is not
// found when type 0 is requested, although its report lengths are a CX20562's.
const IdentificationCase identificationCases[] = {
    // Without a readable string, the first family whose signature is optional matches.
    {"NoSignatureIsCx20562", cx20562Like(nullptr), -1, 0, 0, StatusOk, 0, 0},
    {"CatSignatureIsCx20562", cx20562Like("CAT_V033 B"), -1, 0, 0, StatusOk, 0, 0},
    // With one, the CX20562 matches only its own.
    {"TikiSignatureIsCx2076x", cx20562Like("TIKI_5"), -1, 0, 0, StatusOk, 3, 0},
    {"OtherSignatureIsNoFamily", cx20562Like("CHAN_"), -1, 0, 0, StatusDeviceNotFound, -1, 0},
    {"Cx2089xBySignature",
     {"headset", 0x3F2A, 0x0A4F, 35, 39, "ANDRUS_2", {}},
     -1,
     0,
     0,
     StatusOk,
     5,
     0},
    {"Cx2089xNeedsItsSignature",
     {"headset", 0x3F2A, 0x0A4F, 35, 39, nullptr, {}},
     -1,
     0,
     0,
     StatusDeviceNotFound,
     -1,
     0},
    {"Cx20562LikeCx2070x", cx20562Like(nullptr, 0x0572, 0x1410), -1, 0, 0, StatusOk, 1, 0x40},
    {"Cx20562LikeCx2070xIsNoCx20562", cx20562Like(nullptr, 0x0572, 0x1410), 0, 0, 0,
     StatusDeviceNotFound, -1, 0},
    {"RequestedIds", cx20562Like(nullptr), 0, 0x3F2A, 0x0A4F, StatusOk, 0, 0},
    {"VendorMismatch", cx20562Like(nullptr), -1, 0x3F2B, 0, StatusDeviceNotFound, -1, 0},
    {"ProductMismatch", cx20562Like(nullptr), -1, 0, 0x0A50, StatusDeviceNotFound, -1, 0},
};

class Identification : public ConnectTest,
                       public testing::WithParamInterface<IdentificationCase> {};

TEST_P(Identification, TellsFamilyAndFlags) {
    const IdentificationCase& identification = GetParam();
    conexant_machine::install({identification.device});
    std::int32_t status = -1;
    CxAudioHidDevice* device = Connect(identification.deviceType, identification.vendorId,
                                       identification.productId, &status);
    EXPECT_EQ(status, identification.status);
    // A failed search must return null besides its status, and there is nothing to release then.
    if (identification.status != StatusOk) {
        EXPECT_EQ(device, nullptr);
        return;
    }
    ASSERT_NE(device, nullptr);
    CxHidInterface info;
    ASSERT_EQ(device->GetDeviceInfo(&info), StatusOk);
    EXPECT_EQ(info.deviceType, identification.foundType);
    EXPECT_EQ(info.flags, identification.foundFlags);
    EXPECT_EQ(info.vendorId, identification.device.vendorId);
    EXPECT_EQ(info.inputReportLength, identification.device.inputReportLength);
    EXPECT_NE(info.mutex, nullptr);
    EXPECT_NE(info.readHandle, INVALID_HANDLE_VALUE);
    EXPECT_NE(info.writeHandle, INVALID_HANDLE_VALUE);
    // The machine's device has a single interface, numbered 0, so index 1 must be refused.
    EXPECT_EQ(device->GetInterfaceInfo(1, &info), StatusInvalidOperation);
    releaseBoth(device);
}

INSTANTIATE_TEST_SUITE_P(Cases, Identification, testing::ValuesIn(identificationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectTest, ForcedTypeIsLogged) {
    // With no signature to read, the IDs alone turn this device into a CX2070x; the three log
    // lines follow that path from the unreadable string to the final type.
    conexant_machine::install({cx20562Like(nullptr, 0x0572, 0x1410)});
    releaseBoth(Connect(-1, 0, 0, nullptr));
    EXPECT_TRUE(logged("CON:  HidD_GetIndexedString(41) is undefined\r\n"));
    EXPECT_TRUE(logged("CON:  Device type forced to CX20562-like CX2070x: 0x1 (1)\r\n"));
    EXPECT_TRUE(logged("CON:  Device type (final): 0x1 (1)\r\n"));
}

// The found device's other interfaces join it; other devices' interfaces are closed again.
TEST_F(ConnectTest, FurtherInterfaceOfTheDeviceIsAddedAsInterface1) {
    // Its usage page differs from that of the main collection, so the details of interface 1 can
    // be told from those of interface 0.
    sim::HidCollectionDescription vendorCollection = testsupport::hidCollection();
    vendorCollection.capabilities.usagePage = 0xFF00;
    vendorCollection.capabilities.usage = 2;
    testsupport::MachineBuilder builder;
    // The bystander has the same vendor ID, report lengths and signature, and an equal second
    // interface. Only its product ID keeps it apart from the wanted device.
    for (const HidDevice& device :
         {HidDevice{}, HidDevice{"bystander", 0x3F2A, 0x0B00, 33, 37, "CHAN_2070x", {}}})
        builder.add(deviceEntry(device))
            .setup.description.interfaces.push_back(
                {.number = 1, .collections = {vendorCollection}});
    const auto machine = builder.install();

    CxAudioHidDevice* device = Connect(-1, 0x3F2A, 0x0A4F, nullptr);
    ASSERT_NE(device, nullptr);
    CxHidInterface info;
    ASSERT_EQ(device->GetInterfaceInfo(1, &info), StatusOk);
    EXPECT_EQ(info.usagePage, 0xFF00);
    EXPECT_EQ(info.productId, 0x0A4F);
    EXPECT_EQ(info.deviceType, 1);
    // The mutex comes with interface 0, as the identification test checks; an added interface has
    // handles but no mutex of its own.
    EXPECT_EQ(info.mutex, nullptr);
    EXPECT_NE(info.readHandle, INVALID_HANDLE_VALUE);
    // Index 2 would exist if an interface of the bystander had been added too.
    EXPECT_EQ(device->GetInterfaceInfo(2, &info), StatusInvalidOperation);
    const auto paths = testsupport::hidPaths(*machine);
    // Two devices with two interfaces each make four paths. The exclusive open of the second must
    // fail as long as the connected device holds its handles.
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(openAlone(paths[1]), INVALID_HANDLE_VALUE);

    // The last reference closes the handles of both interfaces.
    releaseBoth(device);
    // Covers the bystander's paths as well, so a handle left open by the search would show up
    // here.
    for (const std::wstring& path : paths) {
        const HANDLE alone = openAlone(path);
        EXPECT_NE(alone, INVALID_HANDLE_VALUE);
        CloseHandle(alone);
    }
}

TEST_F(ConnectTest, CurrentDeviceIsReplacedByTheNextConnection) {
    HidDevice other{"other", 0x3F2A, 0x0B00, 33, 37, "CHAN_2070x", {}};
    conexant_machine::install({HidDevice{}, other});
    std::int32_t status = -1;
    // Leaves two references: the caller's and that of the current-device slot.
    CxAudioHidDevice* first = ConnectDeviceByIds(0x3F2A, 0x0A4F, &status);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(status, StatusOk);
    EXPECT_EQ(GetConnectedDevice(), first);
    EXPECT_EQ(IsConnectedDevice(first), 1);
    // The current-device slot gave up its reference; the caller's is the last.
    CxAudioHidDevice* second = ConnectDeviceByIds(0x3F2A, 0x0B00, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(IsConnectedDevice(first), 0);
    // Release returns the number of references left. Zero means that the slot had already dropped
    // its own when the second device took its place.
    EXPECT_EQ(first->Release(), 0);
    // Neither device is of type 4. The failed attempt still empties the slot, so the caller's
    // reference to the second device is its last one, as the zero below confirms.
    EXPECT_EQ(ConnectDeviceByType(4, &status), nullptr);
    EXPECT_EQ(status, StatusDeviceNotFound);
    EXPECT_EQ(IsDeviceConnected(), 0);
    EXPECT_EQ(second->Release(), 0);

    CxAudioHidDevice* any = ConnectAnyDevice(nullptr);
    ASSERT_NE(any, nullptr);
    // The remaining reference is the slot's, so the device stays connected until DisconnectDevice
    // drops it.
    EXPECT_EQ(any->Release(), 1);
    EXPECT_EQ(DisconnectDevice(), StatusOk);
    EXPECT_EQ(IsDeviceConnected(), 0);
    // With the slot empty, a plain pointer comparison would call null the connected device; the
    // answer must be 0 all the same.
    EXPECT_EQ(IsConnectedDevice(nullptr), 0);
}

// Of two devices with the same IDs, the one at the path is connected, whatever the path's case;
// a path under which no device of those IDs appears finds none.
TEST_F(ConnectTest, ByPathConnectsTheDeviceAtThatPathOnly) {
    // The twin differs in name only, so IDs cannot select between the two and the path has to.
    const auto machine = conexant_machine::install({HidDevice{}, HidDevice{.name = "twin"}});
    const auto paths = testsupport::hidPaths(*machine);
    ASSERT_EQ(paths.size(), 2u);
    std::wstring upperCase = paths[1];
    for (wchar_t& character : upperCase)
        character = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(character)));
    std::int32_t status = -1;
    CxAudioHidDevice* device = ConnectDeviceByPath(upperCase.c_str(), 0x3F2A, 0x0A4F, &status);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(status, StatusOk);
    CxHidInterface info;
    ASSERT_EQ(device->GetInterfaceInfo(0, &info), StatusOk);
    // The device keeps the path as the system lists it, not the upper-case spelling it was asked
    // for by.
    EXPECT_EQ(std::wstring(info.devicePath), paths[1]);
    EXPECT_TRUE(logged("CON:  DevicePathMatch: 0x0 (0)\r\n"));
    // The other device is left alone.
    const HANDLE alone = openAlone(paths[0]);
    EXPECT_NE(alone, INVALID_HANDLE_VALUE);
    CloseHandle(alone);
    // One reference remains in the current-device slot; the failing searches below must not leave
    // it there, which the last check of this test confirms.
    EXPECT_EQ(device->Release(), 1);

    EXPECT_EQ(ConnectDeviceByPath(L"\\\\?\\hid#vid_3f2a&pid_0a4f#absent", 0x3F2A, 0x0A4F, &status),
              nullptr);
    EXPECT_EQ(status, StatusDeviceNotFound);
    // This path exists, but the device at it has product ID 0x0A4F: path and IDs must both match.
    EXPECT_EQ(ConnectDeviceByPath(paths[0].c_str(), 0x3F2A, 0x0B00, &status), nullptr);
    EXPECT_EQ(status, StatusDeviceNotFound);
    EXPECT_EQ(IsDeviceConnected(), 0);
}

TEST_F(ConnectTest, DeviceHandleByIds) {
    // Installed ahead of the wanted device, so that the search has to pass over a device with
    // other IDs and log the mismatch.
    HidDevice other{"other", 0x05E3, 0x1410, 33, 37, nullptr, {}};
    conexant_machine::install({other, HidDevice{}});
    const HANDLE handle = OpenDeviceByIds(0x3F2A, 0x0A4F);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(logged("CON:OC::PnP doesn't match\r\n"));
    EXPECT_TRUE(CloseDeviceHandle(handle));
    // No device has this product ID, so the enumeration runs to its end, which the log line below
    // records.
    EXPECT_EQ(OpenDeviceByIds(0x3F2A, 0x0A50), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(logged("CON:OC::SetupDiEnumDeviceInterfaces: last device\r\n"));
    EXPECT_FALSE(CloseDeviceHandle(INVALID_HANDLE_VALUE));
}

} // namespace
