/*
 * Exercises CxAudioHidDevice without hardware: the device is built on an interface record that
 * carries no handles, so calls end in an argument check, in the object's own bookkeeping or in a
 * transport error. A table of argument sets drives MemoryAccess and fixes the status each one
 * gives. The other tests follow the interface slots, the reference count and the chip parameters,
 * which start from the family's row and can then be changed on the device. All but the reference
 * count test get their device from deviceWithoutHandles.
 */
#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/core/StatusCode.h"
#include "testsupport/cxaudio/DeviceReference.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace cxaudio;

namespace {

// A device object on an interface record that holds nothing: no handles, no access lock.
DeviceReference deviceWithoutHandles(const CxChipFamily& family) {
    CxHidInterface record;
    record.deviceType = family.deviceType;
    // The interface test recognises the main interface by this usage page, so it has to differ
    // from the 0xFF00 of the interfaces added later.
    record.usagePage = 0x0C;
    record.usage = 1;
    return DeviceReference(new CxAudioHidDevice(family, 0, record));
}

// One MemoryAccess call and the status it must return. When buffer is false a null pointer is
// passed; bufferSize is only the size claimed to the call, and must stay within the four bytes the
// test owns.
struct AccessCase {
    const char* name;
    std::int32_t deviceType;
    std::uint32_t direction;
    std::uint32_t memoryType;
    std::uint32_t address;
    std::uint32_t count;
    bool buffer;
    std::uint32_t bufferSize;
    std::int32_t status;
};

// These aliases keep the table rows short. Inside the unnamed namespace they hide global functions
// of the same name.
constexpr std::uint32_t read = AccessRead;
constexpr std::uint32_t write = AccessWrite;

// Without a lock to take, arguments that pass every check end in StatusSystemError: the
// other statuses show that the access stopped before the lock.
const AccessCase accessCases[] = {
    {"UnknownDeviceType", 7, read, 1, 0, 1, true, 1, StatusInvalidDeviceType},
    {"FamilyWithoutLayouts", 6, read, 1, 0, 1, true, 1, StatusInvalidOperation},
    {"UnknownDirection", 0, 2, 1, 0, 1, true, 1, StatusInvalidOperation},
    {"UnknownMemoryType", 0, read, 5, 0, 1, true, 1, StatusInvalidMemoryType},
    {"WriteToReadOnlyMemory", 0, write, 0, 0, 1, true, 1, StatusInvalidMemoryAccess},
    {"WriteToReadOnlySpace", 1, write, 2, 0, 1, true, 1, StatusInvalidMemoryAccess},
    {"StartBelowTheRange", 0, read, 2, 0x1BFF, 1, true, 1, StatusInvalidMemoryAddress},
    {"StartAboveTheRange", 0, write, 1, 0x1C00, 1, true, 1, StatusInvalidMemoryAddress},
    {"CountZero", 1, read, 0, 0, 0, true, 1, StatusInvalidMemoryAccess},
    {"EndBeyondTheHighestAddress", 0, write, 1, 0x1BFF, 0x402, true, 1, StatusInvalidMemoryAddress},
    {"CountWrappingAround", 1, read, 1, 0x10, 0xFFFFFFFF, true, 1, StatusInvalidMemoryAddress},
    {"NullBuffer", 1, write, 0, 0, 1, false, 1, StatusNullBuffer},
    {"ZeroBufferSize", 1, read, 0, 0, 1, true, 0, StatusZeroBufferSize},
    {"EndAtTheHighestAddress", 0, write, 1, 0x1BFF, 0x401, true, 1, StatusSystemError},
    {"ReadBeyondTheBuffer", 1, read, 0, 0x1FF00, 0x100, true, 4, StatusSystemError},
};

class MemoryAccessArguments : public testing::TestWithParam<AccessCase> {};

// The range rows turn on the last address touched. In space 1 of family 0, start 0x1BFF with count
// 0x401 ends at 0x1BFF + 0x401 - 1 = 0x1FFF and passes; count 0x402 ends at 0x2000 and is refused.
// CountWrappingAround starts at 0x10 with count 0xFFFFFFFF: a 32-bit sum would wrap to 0xF and
// seem to lie in range.
TEST_P(MemoryAccessArguments, AreCheckedInOrderBeforeTheLock) {
    const AccessCase& access = GetParam();
    CxChipFamily family;
    family.deviceType = access.deviceType;
    // Type 7 has no row in the family table, so the lookup gives null. The family then keeps its
    // defaults with only the type set, which lets the unknown type reach MemoryAccess instead of
    // failing here.
    if (const CxChipFamily* known = ChipFamilyOfType(access.deviceType))
        family = *known;
    const DeviceReference device = deviceWithoutHandles(family);
    std::array<BYTE, 4> buffer{};
    CxTransferResult result;
    EXPECT_EQ(device->MemoryAccess(access.direction, access.memoryType, 0, access.address,
                                   access.count, access.buffer ? buffer.data() : nullptr,
                                   access.bufferSize, &result),
              access.status);
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores; googletest refuses spaces.
INSTANTIATE_TEST_SUITE_P(Cases, MemoryAccessArguments, testing::ValuesIn(accessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Slot 0 belongs to the record the device was built on, which leaves three slots for AddInterface.
// Usages 2, 3 and 4 fill slots 1 to 3, so the next addition finds no room and slot 4 does not
// exist.
TEST(DeviceInterfaces, MainInterfaceFirstThenTheOthersUntilFourSlotsAreUsed) {
    const DeviceReference device = deviceWithoutHandles(*ChipFamilyOfType(1));
    CxHidInterface other;
    other.deviceType = 1;
    other.usagePage = 0xFF00;
    for (std::uint16_t usage = 2; usage <= 4; ++usage) {
        other.usage = usage;
        EXPECT_EQ(device->AddInterface(other), StatusOk);
    }
    EXPECT_EQ(device->AddInterface(other), StatusInsufficientMemory);

    CxHidInterface info;
    ASSERT_EQ(device->GetDeviceInfo(&info), StatusOk);
    // Page 0x0C can only come from the main record, because the added ones all carry 0xFF00.
    EXPECT_EQ(info.usagePage, 0x0C);
    ASSERT_EQ(device->GetInterfaceInfo(3, &info), StatusOk);
    EXPECT_EQ(info.usage, 4);
    EXPECT_EQ(device->GetInterfaceInfo(4, &info), StatusInvalidOperation);
    // Slot 0 is filled, so the null pointer alone accounts for this status.
    EXPECT_EQ(device->GetInterfaceInfo(0, nullptr), StatusInvalidPointer);
}

// A new device already counts one reference, so AddRef answers 2 and the two releases answer 1 and
// 0. The object is gone after the last one and must not be touched again.
TEST(DeviceReferences, CountUpAndDownToTheLastRelease) {
    CxHidInterface record;
    record.deviceType = 0;
    // The device frees its path copy with its last reference; the leak checker would tell.
    record.devicePath = new WCHAR[4]{L'p', L'a', L't', L'h'};
    // A raw pointer is used here because a DeviceReference would add a release of its own and
    // upset the count.
    auto* device = new CxAudioHidDevice(*ChipFamilyOfType(0), 0, record);
    EXPECT_EQ(device->AddRef(), 2);
    EXPECT_EQ(device->Release(), 1);
    EXPECT_EQ(device->Release(), 0);
}

// Valid indices run from 0 to 35. An index outside them reads as -1, and setting it answers -1
// too. Some families also store -1 inside the table, so that answer alone does not tell a bad
// index from an undefined parameter.
TEST(ChipParameters, OutsideTheTableAreUndefined) {
    const DeviceReference device = deviceWithoutHandles(*ChipFamilyOfType(1));
    EXPECT_EQ(device->GetChipParameter(36), -1);
    EXPECT_EQ(device->GetChipParameter(-1), -1);
    EXPECT_EQ(device->SetChipParameter(36, 5), -1);
    EXPECT_EQ(device->SetChipParameter(-1, 5), -1);
    EXPECT_EQ(device->GetChipParameter(35), 0);
}

// The value is the one the family's row gives before the test changes it.
struct ParameterCase {
    std::int32_t deviceType;
    std::int32_t index;
    std::int32_t value;
};

// Each device starts with its family's row.
const ParameterCase parameterCases[] = {
    {0, ParamChipTextPointer, 0x4},
    {0, ParamEepromSizeCodeRegister, -1},
    {0, ParamFirmwareVersionRegisters, -1},
    {1, ParamEepromSizeCodeRegister, 0x1293},
    {2, ParamPatchVersionRegisters, 0x155F},
    {3, ParamEepromSizeCodeRegister, 0x149B},
    {5, ParamFirmwareVersionRegisters, 0x1001},
    {5, ParamEepromPayloadUsable, 1},
    {4, 1, -1},
    {6, ParamChipTextPointer, 0},
    {6, ParamEepromPayloadUsable, 0},
};

// Every row gets a fresh device, so a value set for one row cannot be mistaken for the family's
// value in the next.
TEST(ChipParameters, ComeFromTheFamilyAndChangeWithSet) {
    for (const ParameterCase& parameter : parameterCases) {
        const DeviceReference device =
            deviceWithoutHandles(*ChipFamilyOfType(parameter.deviceType));
        // All rows share one test, so the message has to name the device type and index that
        // failed.
        EXPECT_EQ(device->GetChipParameter(parameter.index), parameter.value)
            << parameter.deviceType << " " << parameter.index;
        // SetChipParameter answers the value it replaces, which is why the family's value is
        // expected a second time here and 77 only from the read after it.
        EXPECT_EQ(device->SetChipParameter(parameter.index, 77), parameter.value);
        EXPECT_EQ(device->GetChipParameter(parameter.index), 77);
    }
}

// Writing and reading report different statuses, so a caller can tell which direction failed.
// GetInputReport is handed the invalid handle directly and answers StatusInvalidOperation instead
// of a read error.
TEST(DeviceTransport, FailsWithoutHandles) {
    const DeviceReference device = deviceWithoutHandles(*ChipFamilyOfType(1));
    BYTE report[37] = {4};
    DWORD count = 0;
    EXPECT_EQ(device->WriteOutputReport(report, sizeof report, &count), StatusDeviceWriteError);
    EXPECT_EQ(device->ReadMainInputReport(5, report, 33, &count), StatusDeviceReadError);
    EXPECT_EQ(device->ReadInputReport(4, 5, report, 33, &count), StatusDeviceReadError);
    EXPECT_EQ(device->GetInputReport(INVALID_HANDLE_VALUE, report, 33), StatusInvalidOperation);
}

} // namespace
