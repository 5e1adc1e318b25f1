/*
 * Checks memory reports byte by byte for two chip families. BuildMemoryReport lays out a chunk
 * using the family and the layout of its memory type, TurnIntoReadRequest changes a finished write
 * report into the matching read, and MemoryChunkFits decides whether a payload fits the reports.
 * Both families come from the chip family table, so the expected bytes depend on its layouts as
 * well.
 */
#include "cxaudio/transport/MemoryReportFrame.h"
#include "cxaudio/chip/ChipFamilyTable.h"

#include <gtest/gtest.h>

#include <vector>

using namespace cxaudio;

namespace {

struct FrameCase {
    const char* name;
    std::int32_t deviceType;
    MemoryChunk chunk;
    // The report's first bytes; the rest is zero.
    std::vector<std::uint8_t> start;
};

const std::uint8_t payload[] = {0x5A, 0xA5};

// In the 0x1ABC read, address bits 8 to 12 give 0x1A; with 0x20 beside them the control byte is
// 0x3A. Its checksum is the low byte of 0xC5 + 0x43 + 0xFF + 0xFF = 0x306. In the last row options
// 0x0E shifted left by two give 0x38, which is part of the control byte 0xF8.
const FrameCase frameCases[] = {
    // Checksum: ~0x80 + ~0x12 + ~0x00 + ~0x5A = 0x310.
    {"ChecksumAfterTheCx20562Payload",
     0,
     {AccessWrite, 1, 0, 0x12, 1, payload},
     {8, 0x80, 0x12, 0x00, 0x5A, 0x10}},
    // Address bits 8 to 12 in the control byte, the memory type 0 bit beside them.
    {"Cx20562ReadOfItsEepromHighAddress",
     0,
     {AccessRead, 0, 0, 0x1ABC, 1, nullptr},
     {8, 0x3A, 0xBC, 0x00, 0x00, 0x06}},
    {"Cx2070xEepromWriteAboveTheFirst64K",
     1,
     {AccessWrite, 0, 0, 0x10203, 2, payload},
     {4, 0x70, 2, 0x02, 0x03, 0x5A, 0xA5, 0x00}},
    {"Cx2070xRegisterRead",
     1,
     {AccessRead, 1, 0, 0x1234, 32, nullptr},
     {4, 0x00, 32, 0x12, 0x34, 0x00}},
    // Options 1 to 3 go to control bits 3 to 5; the address goes nowhere.
    {"Cx2070xSpaceAddressedInTheControlByte",
     1,
     {AccessWrite, 3, 0x0E, 0x77, 2, payload},
     {4, 0xF8, 0x00, 0x00, 0x5A, 0xA5}},
};

class MemoryReportFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(MemoryReportFrame, CarriesControlAddressPayloadAndChecksum) {
    const FrameCase& frame = GetParam();
    const CxChipFamily& family = *ChipFamilyOfType(frame.deviceType);
    const MemoryReport report =
        BuildMemoryReport(family, family.memoryLayout[frame.chunk.memoryType], frame.chunk);
    // Zero-filled to the full report size, so stray bytes behind the listed ones fail the
    // comparison.
    std::vector<std::uint8_t> expected(memoryReportSize);
    std::copy(frame.start.begin(), frame.start.end(), expected.begin());
    EXPECT_EQ(std::vector<std::uint8_t>(report.begin(), report.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryReportFrame, testing::ValuesIn(frameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The report is built like the first table row, with control byte 0x80 and checksum 0x10. Clearing
// the write bit adds 0x80 to the complement, so the checksum has to follow to 0x90; the payload
// byte stays and is still counted.
TEST(MemoryReportFrameReadRequest, DropsTheWriteBitAndSumsAgain) {
    const CxChipFamily& family = *ChipFamilyOfType(0);
    const CxMemoryLayout& layout = family.memoryLayout[1];
    MemoryReport report = BuildMemoryReport(family, layout, {AccessWrite, 1, 0, 0x12, 1, payload});
    TurnIntoReadRequest(family, layout, 1, report);
    // ~0x00 + ~0x12 + ~0x00 + ~0x5A = 0x390.
    EXPECT_EQ(report[1], 0x00);
    EXPECT_EQ(report[5], 0x90);
}

// For the CX20562, number, control, two address bytes, one payload byte and the checksum make 6.
// For the CX2070x, five bytes precede the payload, so 32 bytes need 37 going out, and 33 coming
// in. Each refusal takes one byte from one of the two lengths.
TEST(MemoryReportFrameFit, NeedsRoomForPayloadAndChecksumInBothReports) {
    const CxChipFamily& cx20562 = *ChipFamilyOfType(0);
    const CxChipFamily& cx2070x = *ChipFamilyOfType(1);
    EXPECT_TRUE(MemoryChunkFits(cx20562, cx20562.memoryLayout[1], 1, 6, 3));
    EXPECT_FALSE(MemoryChunkFits(cx20562, cx20562.memoryLayout[1], 1, 5, 3));
    EXPECT_FALSE(MemoryChunkFits(cx20562, cx20562.memoryLayout[1], 1, 6, 2));
    EXPECT_TRUE(MemoryChunkFits(cx2070x, cx2070x.memoryLayout[0], 32, 37, 33));
    EXPECT_FALSE(MemoryChunkFits(cx2070x, cx2070x.memoryLayout[0], 32, 37, 32));
    // Reports are never built beyond their buffers, whatever the device says of its lengths.
    EXPECT_FALSE(MemoryChunkFits(cx2070x, cx2070x.memoryLayout[0], 60, 200, 200));
}

} // namespace
