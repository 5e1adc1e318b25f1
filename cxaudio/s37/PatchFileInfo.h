#pragma once

// What the information pass of ApplyPatch learns about an S37 patch file: record counts, the
// highest address, the file's family and type, and the EEPROM layout fields it carries.

#include <cstddef>
#include <cstdint>

namespace cxaudio {

// The chip family a patch file is meant for.
enum PatchFileFamily : std::uint32_t {
    PatchFamilyCx20562 = 0,
    PatchFamilyCx2070x = 1,
    PatchFamilyCx2077x = 2,
    PatchFamilyCx2076x = 3,
    PatchFamilyCx2085x = 4,
    PatchFamilyCx2089x = 5,
};

enum PatchFileType : std::uint32_t {
    PatchTypeCx20562 = 0,
    PatchTypeCx2070xFirmware = 1,
    PatchTypeCx2070xPatch = 2,
    PatchTypeCx2077x = 3,
    PatchTypeCx2076x = 4,
    PatchTypeCx2085x = 5,
    PatchTypeCx2089x = 6,
};

// The field order is the library's record layout, little-endian.
struct PatchFileInfo {
    // Set by the caller, so that an older, shorter record is never overrun.
    std::uint32_t size = 56;
    std::uint32_t dataRecordCount = 0;
    std::uint32_t endRecordCount = 0;
    std::uint32_t dataByteCount = 0;
    // Of the last data byte of any record; 0xFFFFFFFF for records that run past 32 bits.
    std::uint32_t highestAddress = 0;
    std::uint8_t reserved20[8] = {};
    // Preset to all bits by callers: a record no pass has filled shows it.
    std::uint32_t fileFamily = 0xFFFFFFFF;
    // A file without a layout carries none of the fields below it up to fileType.
    std::uint8_t layoutVersion = 0;
    std::uint8_t layoutSignature = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t revisionId = 0;
    std::uint16_t serialNumberAddress = 0;
    std::uint8_t serialNumberLength = 0;
    std::uint8_t reserved43 = 0;
    std::uint32_t fileType = 0;
    // Stray EEPROM magic bytes; a CX20562 file with any is refused as unsafe.
    std::uint32_t magicByteCount = 0;
    std::uint8_t firmwareMajor = 0;
    std::uint8_t firmwareMinor = 0;
    std::uint8_t reserved54[2] = {};
};

static_assert(sizeof(PatchFileInfo) == 56);
static_assert(offsetof(PatchFileInfo, highestAddress) == 16);
static_assert(offsetof(PatchFileInfo, fileFamily) == 28);
static_assert(offsetof(PatchFileInfo, layoutVersion) == 32);
static_assert(offsetof(PatchFileInfo, vendorId) == 34);
static_assert(offsetof(PatchFileInfo, serialNumberAddress) == 40);
static_assert(offsetof(PatchFileInfo, serialNumberLength) == 42);
static_assert(offsetof(PatchFileInfo, fileType) == 44);
static_assert(offsetof(PatchFileInfo, magicByteCount) == 48);
static_assert(offsetof(PatchFileInfo, firmwareMajor) == 52);
static_assert(offsetof(PatchFileInfo, firmwareMinor) == 53);

} // namespace cxaudio
