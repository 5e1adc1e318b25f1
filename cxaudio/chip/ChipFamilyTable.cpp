/*
 * Holds the constant description of each chip family and hands it out by device type. A family row
 * points to one of three shared layout tables, or to none, and carries its report lengths, its
 * signature and a parameter set that chipParameterRow builds at compile time for the families with
 * frames.
 */
#include "cxaudio/chip/ChipFamilyTable.h"

namespace cxaudio {

// Memory type, access bits, start range, size, highest address, report IDs out and in, width,
// largest payload, payload offsets out and in; no pauses.
const CxMemoryLayout memoryLayoutA[memoryTypeCount] = {
    {0, 0x1, 0, 0x1FFF, 0x2000, 0x1FFF, 8, 9, 1, 1, 4, 2, {}, 0, 0},
    {1, 0x3, 0, 0x1BFF, 0x1C00, 0x1FFF, 8, 9, 1, 1, 4, 2, {}, 0, 0},
    {2, 0x1, 0x1C00, 0x7BFF, 0x6000, 0x1FFF, 8, 9, 1, 1, 4, 2, {}, 0, 0},
    {3, 0x7, 0, 0x27FF, 0x2800, 0x1FFF, 8, 9, 2, 2, 3, 1, {}, 0, 0},
    {4, 0x5, 0, 0x27FF, 0x2800, 0x1FFF, 8, 9, 2, 2, 3, 1, {}, 0, 0},
};

// Has to stay above memoryLayoutC, which copies four of these rows while it is initialised. With
// 32 bytes per report, 100 EEPROM bytes need at least four reports.
const CxMemoryLayout memoryLayoutB[memoryTypeCount] = {
    {0, 0x3, 0, 0x1FFFF, 0x20000, 0x1FFFF, 4, 5, 1, 32, 5, 1, {}, 0, 0},
    {1, 0x3, 0, 0x27FF, 0x2800, 0xFFFF, 4, 5, 1, 32, 5, 1, {}, 0, 0},
    {2, 0x1, 0, 0x27FF, 0x2800, 0xFFFF, 4, 5, 1, 32, 5, 1, {}, 0, 0},
    {3, 0x7, 0, 0x27FF, 0x2800, 0xFFF, 4, 5, 2, 2, 4, 1, {}, 0, 0},
    {4, 0x5, 0, 0x27FF, 0x2800, 0xFFF, 4, 5, 2, 2, 4, 1, {}, 0, 0},
};

// The EEPROM's payload grows once the chip has been looked at.
const CxMemoryLayout memoryLayoutC[memoryTypeCount] = {
    {0, 0x3, 0, 0x1FFFF, 0x20000, 0x1FFFF, 4, 5, 1, 1, 5, 1, {}, 0, 0},
    memoryLayoutB[1],
    memoryLayoutB[2],
    memoryLayoutB[3],
    memoryLayoutB[4],
};

namespace {

// Values no operation reads are left undefined.
constexpr ChipParameters chipParameterRow(std::int32_t chipTextPointer,
                                          std::int32_t eepromSizeCodeRegister,
                                          std::int32_t patchVersionRegisters,
                                          std::int32_t firmwareVersionRegisters) {
    ChipParameters row{};
    for (std::int32_t& value : row)
        value = -1;
    row[ParamChipTextPointer] = chipTextPointer;
    // 0 rather than -1, because 0 is what marks the text as not looked up yet.
    row[ParamChipCodeText] = 0;
    row[ParamEepromSizeCodeRegister] = eepromSizeCodeRegister;
    row[ParamPatchVersionRegisters] = patchVersionRegisters;
    row[ParamFirmwareVersionRegisters] = firmwareVersionRegisters;
    row[ParamConfigByteRegister] = 0x4C;
    row[ParamOlderCx2070x] = 0;
    row[ParamEepromDetected] = 0;
    row[ParamEepromValid] = 0;
    row[ParamEepromPayloadUsable] = 1;
    row[ParamPatchVersionPresent] = 0;
    return row;
}

// Row order has to follow DeviceType, since the type is used as the index. Report lengths agree
// with the layouts: in B, input is 1 + 32 = 33 and output 5 + 32 = 37; in A, output is 4 + 1 or 3
// + 2 plus a checksum byte, 6. The number after a signature is its length in characters and
// changes with it.
constexpr CxChipFamily chipFamilies[chipFamilyCount] = {
    {0, "CxAudioHidDev20562", 0x30, memoryLayoutA, 0x80, 0x40, 0x20, 0x0C, 1, 0, 3, 6, L"CAT_V033",
     8, false, chipParameterRow(0x4, -1, 0x166E, -1)},
    {1, "CxAudioHidDev2070x", 0x01, memoryLayoutB, 0x40, 0x80, 0x20, 0x0C, 1, 0, 33, 37, L"CHAN_",
     5, false, chipParameterRow(0x20, 0x1293, 0x1584, 0x1001)},
    {2, "CxAudioHidDev2077x", 0x01, memoryLayoutC, 0x40, 0x80, 0x20, 0x0C, 1, 0, 33, 37, L"CATP_",
     5, true, chipParameterRow(0x20, 0x123B, 0x155F, 0x1001)},
    {3, "CxAudioHidDev2076x", 0x30, memoryLayoutA, 0x80, 0x40, 0x20, 0x0C, 1, 0, 3, 6, L"TIKI_", 5,
     true, chipParameterRow(0x20, 0x149B, 0x1699, 0x1001)},
    {4, "CxAudioHidDev2085x", 0x01, memoryLayoutC, 0x40, 0x80, 0x20, 0x0C, 1, 0, 33, 37,
     L"SHERMAN_", 8, true, chipParameterRow(0x20, 0x1283, 0x1613, 0x1001)},
    {5, "CxAudioHidDev2089x", 0x01, memoryLayoutC, 0x40, 0x80, 0x20, 0x0C, 1, 0, 35, 39, L"ANDRUS_",
     7, true, chipParameterRow(0x20, 0x128B, 0x1628, 0x1001)},
    {6, "CxAudioHidDev20805", 0, nullptr, 0, 0, 0, 0x0C, 1, 0, 62, 62, L"CAPE", 4, false, {}},
};

} // namespace

// The result points into the constant table, so it stays valid and is not the caller's to free.
const CxChipFamily* ChipFamilyOfType(std::int32_t deviceType) {
    if (deviceType < 0 || deviceType >= chipFamilyCount)
        return nullptr;
    return &chipFamilies[deviceType];
}

} // namespace cxaudio
