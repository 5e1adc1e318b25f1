/*
 * Tests reading the identity of an S37 patch file, through the free function GetPatchFileInfo and
 * through the device method GetPatchInfo. The patches are made by S37PatchBuilder and written to
 * the fixture's file, whose path goes to the call. The last test runs ApplyPatch on a device
 * without handles to see how much of the caller's result record is written.
 */
#include "S37PatchFixture.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/device/GetPatchFileInfo.h"
#include "testsupport/cxaudio/DeviceReference.h"
#include "tools/s37-patch/S37PatchBuilder.h"

#include <cstring>

using namespace cxaudio;

namespace {

using GetPatchFileInfoTest = S37PatchFixture;

// The product comes from the layout block and the version from the firmware call. The highest
// address is that of the last byte, not one past it: three bytes from 0x1000 end at 0x1002.
TEST_F(GetPatchFileInfoTest, IdentifiesAFileWithoutADevice) {
    S37LayoutBlock layout;
    layout.productId = 0x1410;
    S37PatchBuilder patch;
    patch.firmware(1, 5).layout(layout).data(0x1000, {1, 2, 3});
    writeFile(patch.text());
    PatchFileInfo info;
    ASSERT_EQ(GetPatchFileInfo(file.widePath(), &info), StatusOk);
    EXPECT_EQ(info.fileType, PatchTypeCx2070xFirmware);
    EXPECT_EQ(info.productId, 0x1410);
    EXPECT_EQ(info.firmwareMajor, 1);
    EXPECT_EQ(info.firmwareMinor, 5);
    EXPECT_EQ(info.highestAddress, 0x1002u);
}

// Any text that is not made of S37 records, an SFS image's first block among them.
TEST_F(GetPatchFileInfoTest, RefusesWhatIsNoPatchFile) {
    for (const char* text : {"SFSE\x01\x00\x00\x00", "version 1.05\r\n"}) {
        writeFile(text);
        PatchFileInfo info;
        EXPECT_EQ(GetPatchFileInfo(file.widePath(), &info), StatusInvalidPatchFile);
    }
    PatchFileInfo info;
    // A file that cannot be opened has a status of its own, distinct from one that opens but holds
    // no patch.
    EXPECT_EQ(GetPatchFileInfo(L"/no/such/patch.s37", &info), StatusFileOpenError);
}

// The file exists and holds a record, so the missing result record is what both calls refuse.
TEST_F(GetPatchFileInfoTest, NeedsARecordToFill) {
    writeFile(S37PatchBuilder().data(0, {1}).text());
    EXPECT_EQ(GetPatchFileInfo(file.widePath(), nullptr), StatusInvalidPointer);
    DeviceReference device(new CxAudioHidDevice(*ChipFamilyOfType(1), 0, CxHidInterface{}));
    EXPECT_EQ(device->GetPatchInfo(file.widePath(), nullptr), StatusInvalidPointer);
}

// Writing and verifying need a chip; without one the first record fails and the caller's
// record takes no more than it declares.
TEST_F(GetPatchFileInfoTest, DevicePassFillsTheResultRecordOnlyAsFarAsItDeclares) {
    // The pointers refer to the strings in lines, so lines has to outlive the ApplyPatch call.
    const std::vector<std::string> lines = S37PatchBuilder().data(0x10, {1, 2}).lines();
    const std::vector<const char*> pointers = pointersOf(lines);
    DeviceReference device(new CxAudioHidDevice(*ChipFamilyOfType(1), 0, CxHidInterface{}));
    // Four spare bytes behind the structure and the 0xEE filling make any write past the permitted
    // part visible.
    std::uint8_t record[sizeof(CxTransferResult) + 4];
    std::memset(record, 0xEE, sizeof record);
    // The record's first four bytes tell the callee how large the caller's record is. Declaring 8
    // allows writes to bytes 0 to 7 only, though the real array is longer.
    const std::uint32_t declared = 8;
    std::memcpy(record, &declared, sizeof declared);
    EXPECT_NE(device->ApplyPatch(0, PatchWrite, nullptr, pointers.data(),
                                 static_cast<std::uint32_t>(pointers.size()), record),
              StatusOk);
    // On return the same field holds the full structure size, even though only the declared 8
    // bytes were filled.
    std::uint32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    EXPECT_EQ(size, sizeof(CxTransferResult));
    // Byte 8 is the first one beyond the declared size; the check after it covers the first byte
    // beyond the structure.
    EXPECT_EQ(record[8], 0xEE);
    EXPECT_EQ(record[sizeof(CxTransferResult)], 0xEE);
}

} // namespace
