#pragma once

// One memory type of a chip family: where it may be accessed and how its reports are framed.

#include <cstddef>
#include <cstdint>

namespace cxaudio {

struct CxMemoryLayout {
    std::uint32_t memoryType = 0;
    // MemoryAccessBit values: what MemoryAccess lets through, and how a frame is addressed.
    std::uint32_t accessBits = 0;
    std::uint32_t lowestStartAddress = 0;
    std::uint32_t highestStartAddress = 0;
    std::uint32_t size = 0;
    // A transfer may run past highestStartAddress, never past this.
    std::uint32_t highestAddress = 0;
    std::uint8_t outputReportId = 0;
    std::uint8_t inputReportId = 0;
    std::uint8_t accessWidth = 0;
    // Bytes per report; start-up sets the EEPROM's to what the chip can take.
    std::uint8_t maxPayload = 0;
    std::uint8_t outputPayloadOffset = 0;
    std::uint8_t inputPayloadOffset = 0;
    std::uint8_t reserved[2] = {};
    // Slept after sending a report, so that a slow EEPROM is done before the next one.
    std::uint32_t writePauseMs = 0;
    std::uint32_t readRequestPauseMs = 0;
};

static_assert(sizeof(CxMemoryLayout) == 40);
static_assert(offsetof(CxMemoryLayout, outputReportId) == 24);
static_assert(offsetof(CxMemoryLayout, inputPayloadOffset) == 29);
static_assert(offsetof(CxMemoryLayout, writePauseMs) == 32);
static_assert(offsetof(CxMemoryLayout, readRequestPauseMs) == 36);

} // namespace cxaudio
