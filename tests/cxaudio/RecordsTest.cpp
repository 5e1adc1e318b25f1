#include "cxaudio/chip/CxMemoryLayout.h"
#include "cxaudio/core/CxHidInterface.h"
#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/s37/PatchFileInfo.h"

#include <gtest/gtest.h>

using namespace cxaudio;

namespace {

// An unused slot: no chip family, nothing opened that would need closing.
TEST(RecordsTest, FreshInterfaceIsAnEmptySlot) {
    const CxHidInterface slot;
    EXPECT_EQ(slot.deviceType, -1);
    EXPECT_EQ(slot.devicePath, nullptr);
    EXPECT_EQ(slot.deviceHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(slot.writeHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(slot.readHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(slot.event, nullptr);
    EXPECT_EQ(slot.mutex, nullptr);
}

TEST(RecordsTest, FreshTransferResultStartsWithItsSize) {
    const CxTransferResult result;
    EXPECT_EQ(result.size, sizeof(CxTransferResult));
    EXPECT_EQ(result.transferredCount, 0u);
    EXPECT_EQ(result.verified, 0u);
}

// As callers prepare it: its size, and a family no file has until a pass sets it.
TEST(RecordsTest, FreshPatchFileInfoStartsWithItsSize) {
    const PatchFileInfo info;
    EXPECT_EQ(info.size, sizeof(PatchFileInfo));
    EXPECT_EQ(info.fileFamily, 0xFFFFFFFFu);
    EXPECT_EQ(info.dataRecordCount, 0u);
}

} // namespace
