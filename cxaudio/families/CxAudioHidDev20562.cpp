#include "cxaudio/families/CxAudioHidDev20562.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/chip/CxChipFamily.h"
#include "cxaudio/chip/EepromSizeCode.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/eeprom/Cx20562FamilyEepromPatch.h"
#include "cxaudio/families/Cx20562RamProgram.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "platform/KernelObjects.h"

#include <algorithm>

namespace cxaudio {
namespace {

constexpr std::uint32_t restartRegister = 0x1671;
constexpr std::uint32_t restartBit = 7;
constexpr std::int32_t chipCode = 20562;
constexpr BYTE chipVersion = 0xB0;
// Its firmware has no version registers: every CX20562 runs this one.
constexpr CxFirmwareVersion firmwareVersion{{0, 51, 0, 0}};

// RAM areas the program uses, cleared before it is loaded.
struct RamArea {
    std::uint32_t address;
    std::uint32_t count;
    BYTE value;
};
constexpr RamArea programAreas[] = {{0x15DB, 147, 0x60}, {0xF30, 8, 0}, {0x166E, 3, 0xFF}};
constexpr std::uint32_t largestArea = 147;

// Where the running program reports the EEPROM it found: 0x4C, 0x4C and the size code.
constexpr std::uint32_t programReport = 0x166E;
constexpr BYTE reportMark = 0x4C;
constexpr BYTE noSizeCode = 0xFF;
constexpr int reportPolls = 100;
constexpr DWORD reportPollMs = 5;
// Once running, the program sets its flag: the one byte in which the RAM differs from the
// expected image.
constexpr std::uint32_t programFlag = 0x1671;

} // namespace

CxAudioHidDev20562::CxAudioHidDev20562(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDevice(*ChipFamilyOfType(DeviceType20562), deviceFlags, mainInterface) {
    // The start-up reads register 0 once; its value is not used.
    BYTE first = 0;
    RegisterReadByte(0, &first);
    // A constructor has no status to give; the object tells what it found through its state.
    AutoConfigure();
}

std::int32_t CxAudioHidDev20562::RestartDevice() {
    if (!IsRestartRequired())
        return StatusFeatureNotImplemented;
    // Read first: a failed read is no restart, whatever becomes of the device.
    BYTE value = 0;
    if (const std::int32_t status = RegisterReadByte(restartRegister, &value); status != StatusOk)
        return status;
    return RestartOutcome(
        RegisterWriteByte(restartRegister, static_cast<BYTE>(value | 1u << restartBit)));
}

std::int32_t CxAudioHidDev20562::EepromPatch(std::uint32_t options, const WCHAR* path,
                                             CxTransferResult* result) {
    const Cx20562PatchTarget target{*this, DeviceType20562,
                                    Memory().HighestAddress(eepromMemoryType)};
    return PatchCx20562FamilyEeprom(target, options, path, result);
}

std::int32_t CxAudioHidDev20562::EepromPrepareForPatch() {
    if (IsMemoryTypeWritable(eepromMemoryType))
        return StatusOk;
    for (const RamArea& area : programAreas) {
        if (FillAndCheckRam(area.address, area.count, area.value) != StatusOk)
            return StatusMemoryNotPatchable;
    }
    if (LoadRamProgram() != StatusOk)
        return StatusMemoryNotPatchable;
    const std::int32_t sizeCode = AwaitRamProgramReport();
    if (sizeCode < 0)
        return StatusMemoryNotPatchable;
    TakeEepromFromRamProgram(sizeCode);
    return StatusOk;
}

std::int32_t CxAudioHidDev20562::FillAndCheckRam(std::uint32_t address, std::uint32_t count,
                                                 BYTE value) {
    if (const std::int32_t status = MemoryFill(registerMemoryType, address, count, value);
        status != StatusOk)
        return status;
    BYTE held[largestArea] = {};
    if (const std::int32_t status = RegisterRead(address, count, held, sizeof held, nullptr);
        status != StatusOk)
        return status;
    const bool filled = std::all_of(held, held + count, [value](BYTE b) { return b == value; });
    return filled ? StatusOk : StatusMemoryNotPatchable;
}

// Writes the program and checks that it is in place and runs: the RAM matches the expected
// image but for the program's flag, which only the running program sets.
std::int32_t CxAudioHidDev20562::LoadRamProgram() {
    if (const std::int32_t status =
            ApplyPatch(registerMemoryType, PatchWrite | PatchVerify, nullptr, cx20562ProgramLines,
                       cx20562ProgramLineCount, nullptr);
        status != StatusOk)
        return status;
    CxTransferResult check;
    const std::int32_t status =
        ApplyPatch(registerMemoryType, PatchVerify, nullptr, cx20562ExpectedImageLines,
                   cx20562ExpectedImageLineCount, &check);
    const CxVerifiedByte& mismatch = check.verifiedBytes[0];
    const bool onlyTheFlag = status == StatusVerificationFailed && check.mismatchCount == 1 &&
                             mismatch.address == programFlag && mismatch.written == 0 &&
                             mismatch.readBack == 1;
    return onlyTheFlag ? StatusOk : StatusMemoryNotPatchable;
}

std::int32_t CxAudioHidDev20562::AwaitRamProgramReport() {
    for (int poll = 0; poll < reportPolls; ++poll) {
        BYTE report[3] = {};
        if (RegisterRead(programReport, sizeof report, report, sizeof report, nullptr) != StatusOk)
            return -1;
        if (report[0] == reportMark && report[1] == reportMark && report[2] != noSizeCode)
            return report[2];
        Sleep(reportPollMs);
    }
    return -1;
}

// The program has found the EEPROM and writes it from now on; the chip must restart to leave
// it.
void CxAudioHidDev20562::TakeEepromFromRamProgram(std::int32_t sizeCode) {
    Memory().Layout(eepromMemoryType).accessBits |= MemoryWritable;
    SetEepromSize(EepromSizeFromCode(static_cast<std::uint32_t>(sizeCode)));
    SetChipParameter(ParamEepromDetected, 1);
    LogText(LogS37, "CxAudioHidDev20562::EepromPrepareForPatch", "EEPROM is detected");
    BYTE header[2] = {};
    if (EepromRead(0, sizeof header, header, sizeof header, nullptr) == StatusOk &&
        header[0] == reportMark) {
        SetChipParameter(ParamEepromValid, 1);
        LogText(LogS37, "CxAudioHidDev20562::EepromPrepareForPatch", "EEPROM is valid");
    }
    LogValue(LogS37, "CxAudioHidDev20562::EepromPrepareForPatch", GetEepromSize());
    SetRestartRequired(true);
}

std::int32_t CxAudioHidDev20562::GetChipVersion(BYTE* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = chipVersion;
    return StatusOk;
}

std::int32_t CxAudioHidDev20562::GetChipCode(std::int32_t* code) {
    if (!code)
        return StatusInvalidPointer;
    *code = chipCode;
    return StatusOk;
}

std::int32_t CxAudioHidDev20562::GetFirmwareVersion(CxFirmwareVersion* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = firmwareVersion;
    return StatusOk;
}

} // namespace cxaudio
