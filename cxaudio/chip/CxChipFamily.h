#pragma once

// One chip family: its class, the HID description and signature that identify it, how its
// memory access reports are framed, and its memory layouts.

#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/chip/CxMemoryLayout.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

// The bits of a family's flag word.
enum FamilyFlag : std::uint32_t {
    FamilyAddressFormatMask = 0x0F,
    // Every write report is followed by an answer to read, verified or not.
    FamilyAnswersWrites = 0x10,
    // A checksum byte follows the payload.
    FamilyChecksum = 0x20,
};

// The bits of a device's flag word.
enum DeviceFlag : std::uint32_t {
    // Its tables are switched to CX20562 frames at start-up.
    DeviceCx20562LikeCx2070x = 0x40,
};

// The access bits of a memory layout.
enum MemoryAccessBit : std::uint32_t {
    MemoryReadable = 0x1,
    MemoryWritable = 0x2,
    // In address format 1 the access options pick the word in place of address bytes.
    MemoryAddressInControl = 0x4,
};

// A family has one layout per memory type 0 to 4.
constexpr std::uint32_t memoryTypeCount = 5;
// The memory types every family has: the EEPROM, and the registers and RAM.
constexpr std::uint32_t eepromMemoryType = 0;
constexpr std::uint32_t registerMemoryType = 1;

struct CxChipFamily {
    std::int32_t deviceType = -1;
    const char* className = "";
    std::uint32_t familyFlags = 0;
    // memoryTypeCount rows, or null for a family without memory access frames.
    const CxMemoryLayout* memoryLayout = nullptr;
    std::uint8_t writeBit = 0;
    std::uint8_t memoryType3Bit = 0;
    std::uint8_t memoryType0Bit = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint16_t featureReportLength = 0;
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    // Compared with the start of the device's indexed string 41.
    const WCHAR* signature = L"";
    std::uint32_t signatureLength = 0;
    // Without a readable string 41 the family matches only when this is false.
    bool signatureRequired = false;
    // Copied into each device object of the family.
    ChipParameters chipParameters = {};
};

} // namespace cxaudio
