/*
 * Builds the report in a fixed order: address, control byte, payload, then the checksum. The
 * family's flags choose the address format and whether there is a checksum, while the layout gives
 * the report ID and the payload offsets.
 */
#include "cxaudio/transport/MemoryReportFrame.h"

#include <algorithm>

namespace cxaudio {
namespace {

constexpr std::size_t controlIndex = 1;

bool hasChecksum(const CxChipFamily& family) {
    return (family.familyFlags & FamilyChecksum) != 0;
}

// Places the address in the control byte and bytes 2 to 4; returns the control byte.
std::uint8_t putAddress(const CxChipFamily& family, const CxMemoryLayout& layout,
                        const MemoryChunk& chunk, MemoryReport& report) {
    const std::uint32_t address = chunk.address;
    switch (family.familyFlags & FamilyAddressFormatMask) {
    // This format carries 13 address bits: 0x1234 puts 0x34 in byte 2 and 0x12 in the control
    // byte.
    case 0:
        report[2] = static_cast<std::uint8_t>(address);
        return static_cast<std::uint8_t>((address >> 8) & 0x1F);
    case 1:
        // Neither count nor address is placed here; bits 1 to 3 of the options move to bits 3 to
        // 5, so 0x06 gives 0x18.
        if (layout.accessBits & MemoryAddressInControl)
            return static_cast<std::uint8_t>((chunk.options & 0x0E) << 2);
        report[2] = static_cast<std::uint8_t>(chunk.count);
        report[3] = static_cast<std::uint8_t>(address >> 8);
        report[4] = static_cast<std::uint8_t>(address);
        // Bit 16 of the address travels in the control byte: 0x12345 gives 0x23, 0x45 and 0x10.
        return address >= 0x10000 ? 0x10 : 0;
    default:
        return 0;
    }
}

std::uint8_t memoryTypeBits(const CxChipFamily& family, std::uint32_t memoryType) {
    if (memoryType == 0)
        return family.memoryType0Bit;
    if (memoryType == 3)
        return family.memoryType3Bit;
    return 0;
}

// The low byte of the sum of the complements of the bytes from the control byte up to `end`.
void putChecksum(std::size_t end, MemoryReport& report) {
    // For the bytes 0x10 and 0x20 the sum is 0xEF + 0xDF = 0x1CE, so 0xCE is stored.
    std::uint32_t sum = 0;
    for (std::size_t i = controlIndex; i < end; ++i)
        sum += static_cast<std::uint8_t>(~report[i]);
    report[end] = static_cast<std::uint8_t>(sum);
}

} // namespace

bool MemoryChunkFits(const CxChipFamily& family, const CxMemoryLayout& layout, std::uint32_t count,
                     std::size_t outputLength, std::size_t inputLength) {
    // At least 5 bytes, since the address can reach byte 4 even when the payload is short.
    const std::size_t outputEnd = std::max<std::size_t>(
        layout.outputPayloadOffset + count + (hasChecksum(family) ? 1 : 0), controlIndex + 4);
    return outputEnd <= std::min(outputLength, memoryReportSize) &&
           layout.inputPayloadOffset + count <= std::min(inputLength, memoryReportSize);
}

MemoryReport BuildMemoryReport(const CxChipFamily& family, const CxMemoryLayout& layout,
                               const MemoryChunk& chunk) {
    MemoryReport report{};
    report[0] = layout.outputReportId;
    std::uint8_t control = putAddress(family, layout, chunk, report);
    if (chunk.direction == AccessWrite) {
        control |= family.writeBit;
        std::copy_n(chunk.data, chunk.count, report.begin() + layout.outputPayloadOffset);
    }
    report[controlIndex] = control | memoryTypeBits(family, chunk.memoryType);
    // Comes last because the sum takes in the finished control byte and the payload.
    if (hasChecksum(family))
        putChecksum(layout.outputPayloadOffset + chunk.count, report);
    return report;
}

void TurnIntoReadRequest(const CxChipFamily& family, const CxMemoryLayout& layout,
                         std::uint32_t count, MemoryReport& report) {
    // The payload stays in place, but the changed control byte calls for a new checksum. `count`
    // must be the one the report was built with, or the checksum lands on another byte.
    report[controlIndex] &= static_cast<std::uint8_t>(~family.writeBit);
    if (hasChecksum(family))
        putChecksum(layout.outputPayloadOffset + count, report);
}

} // namespace cxaudio
