/*
 * Tells a chip's revision from its firmware version text and sizes the EEPROM payload to match.
 * StartUp reads the revision first, because for A1 it selects the patch version registers that
 * must be set before AutoConfigure and before RunsEepromPatch asks for the patch version. The base
 * class is built through its protected constructor, so its own start-up does not run.
 */
#include "cxaudio/families/CxAudioHidDev2077x.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/chip/EepromLayout.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"

#include <cctype>

namespace cxaudio {
namespace {

constexpr std::int32_t chipCodeBase = 20770;
// The first firmware of each revision, as the version text shows it.
constexpr char firstB0Firmware[] = "00.15.00.00";
constexpr char firstA1Firmware[] = "00.07.00.00";
constexpr char noPatch[] = "00-00-00";
constexpr std::int32_t a1PatchVersionRegisters = 0x153A;
constexpr std::uint32_t firmwareTextSize = 28;
// Eight characters such as those of noPatch, and the terminating zero.
constexpr std::uint32_t patchTextSize = 9;
// EEPROM bytes 20 to 22: "P" and the 16-bit address of a RAM patch.

// Compares two version texts without regard to case: below 0, 0 or above 0.
int compareVersions(const char* left, const char* right) {
    // Comparing character by character gives the version order because each field has a fixed
    // width: "00.07" is below "00.15" at the fourth character. A text that ends early is the lower
    // one, as its terminator counts as 0.
    for (;; ++left, ++right) {
        const int l = std::toupper(static_cast<unsigned char>(*left));
        const int r = std::toupper(static_cast<unsigned char>(*right));
        if (l != r || l == 0)
            return l - r;
    }
}

} // namespace

CxAudioHidDev2077x::CxAudioHidDev2077x(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2077x(DeviceType2077x, deviceFlags, mainInterface) {
    StartUp();
}

CxAudioHidDev2077x::CxAudioHidDev2077x(std::int32_t deviceType, std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2070x(deviceType, deviceFlags, mainInterface) {}

std::int32_t CxAudioHidDev2077x::ReadRevision(Revision& revision) {
    revision = Revision::Unknown;
    char firmware[firmwareTextSize] = {};
    const std::int32_t status = DeviceGetFirmwareVersionString(firmware, sizeof firmware);
    if (status != StatusOk)
        return status;
    if (compareVersions(firmware, firstB0Firmware) >= 0)
        revision = Revision::B0;
    else if (compareVersions(firmware, firstA1Firmware) >= 0)
        revision = Revision::A1;
    return StatusOk;
}

void CxAudioHidDev2077x::StartUp() {
    Revision revision = Revision::Unknown;
    // A chip whose firmware version cannot be read is taken as of no known revision.
    ReadRevision(revision);
    if (revision == Revision::A1)
        SetChipParameter(ParamPatchVersionRegisters, a1PatchVersionRegisters);
    // What AutoConfigure could not find out stays unknown in the object's state.
    if (AutoConfigure() != StatusOk || Parameter(ParamEepromPayloadUsable) != 1)
        return;
    // B0 gets the full payload outright, A1 only while it runs a patch from the EEPROM. The
    // short-circuit keeps RunsEepromPatch from reading the device for other revisions.
    if (revision == Revision::B0 || (revision == Revision::A1 && RunsEepromPatch()))
        Memory().Layout(eepromMemoryType).maxPayload = fullEepromPayload;
    LogValue(LogConnection, "CX2077x: EEPROM I/O maximal payload size",
             Memory().Layout(eepromMemoryType).maxPayload);
    SetRestartRequired(false);
}

// Needs two signs to agree: a patch version above "00-00-00" and a marked, nonzero patch address
// in the EEPROM. A failed read of either counts as no patch.
bool CxAudioHidDev2077x::RunsEepromPatch() {
    char patch[patchTextSize] = {};
    if (DeviceGetPatchVersionString(patch, sizeof patch) != StatusOk ||
        compareVersions(patch, noPatch) <= 0)
        return false;
    BYTE mark[ramPatchSize] = {};
    // The address is stored low byte first, so 0x34 0x12 stands for 0x1234.
    return EepromRead(ramPatchAddress, sizeof mark, mark, sizeof mark, nullptr) == StatusOk &&
           mark[0] == ramPatchMark && (mark[1] | mark[2] << 8) != 0;
}

std::int32_t CxAudioHidDev2077x::GetChipVersion(BYTE* version) {
    if (!version)
        return StatusInvalidPointer;
    Revision revision = Revision::Unknown;
    const std::int32_t status = ReadRevision(revision);
    // An unknown revision gives 0 with StatusOk; a failed read leaves the caller's value
    // untouched.
    if (status == StatusOk)
        *version = revision == Revision::B0 ? 0xB0 : revision == Revision::A1 ? 0xA1 : 0;
    return status;
}

std::int32_t CxAudioHidDev2077x::GetChipCode(std::int32_t* code) {
    if (!code)
        return StatusInvalidPointer;
    BYTE value = 0;
    // Values 0 and 7 have codes of their own, and the rest below 9 are added to the base, so 3
    // gives 20773. A failed read or a value from 9 up gives 20770, still with StatusOk.
    if (RegisterReadByte(chipCodeRegister, &value) != StatusOk || value >= 9)
        *code = chipCodeBase;
    else if (value == 0)
        *code = 31021;
    else if (value == 7)
        *code = 31022;
    else
        *code = chipCodeBase + value;
    return StatusOk;
}

const char* CxAudioHidDev2077x::ChipCodeSuffix() const {
    // Replaces the inherited answer, which would give a suffix to any chip not marked as an older
    // CX2070x.
    return nullptr;
}

} // namespace cxaudio
