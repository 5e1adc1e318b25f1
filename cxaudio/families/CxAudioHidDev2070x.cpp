/*
 * Runs one chip family over HID: it tunes frames and EEPROM pauses at construction, patches the
 * EEPROM, identifies the chip and carries I2C transfers to devices around it. The public
 * constructor ends in StartUp, whose findings stay in the chip parameters, the EEPROM layout, the
 * EEPROM size and the restart flag, where later calls such as RestartDevice and EepromPatch look
 * them up. I2C reads and writes all end in I2cTransfer, which checks the arguments and then holds
 * the transport lock from the frame to the last answer. EepromPrepareForPatch sets a register bit
 * that EepromPatch clears after a write or verify.
 */
#include "cxaudio/families/CxAudioHidDev2070x.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/eeprom/Cx2070xFamilyEepromPatch.h"
#include "cxaudio/families/ChipVersionRegister.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "platform/KernelObjects.h"

#include <algorithm>
#include <cstring>

namespace cxaudio {
namespace {

constexpr std::uint32_t chipVersionRegister = 0x4B8;
constexpr std::uint32_t restartRegister = 0x400;
constexpr BYTE restartCommand = 0x42;
constexpr std::uint32_t eepromPreparationRegister = 0x1000;
constexpr std::uint32_t eepromPreparationBit = 7;
constexpr DWORD eepromPreparationMs = 10;
constexpr std::int32_t chipCodeBase = 20700;
constexpr char chipCodeSuffix[] = "21Z";

// Chips before version 3 run older firmware, which has none of these parameters' registers.
constexpr BYTE firstCurrentChipVersion = 3;
constexpr std::int32_t olderChipUndefinedParameters[] = {12, ParamEepromSizeCodeRegister,
                                                         ParamPatchVersionRegisters};
// Pauses that let the EEPROM of a chip that does not say how it runs keep up.
constexpr std::uint32_t slowEepromWritePauseMs = 20;
constexpr std::uint32_t slowEepromReadPauseMs = 6;
constexpr std::uint32_t patchedWritePauseMs = 14;
constexpr std::uint32_t patchNeedingWritePause = 9;
// The layout signature and version in the EEPROM's configuration block.
constexpr std::size_t layoutSignatureIndex = 9;
constexpr std::size_t layoutVersionIndex = 10;
constexpr BYTE currentLayoutSignature = 'S';
constexpr BYTE firstCurrentLayoutVersion = 3;
// Together with the bound above, this splits the layouts three ways: versions 0 and 1 get slow
// access and no restart, version 2 slow access and a restart, version 3 and later a restart at
// normal speed if the signature fits.
constexpr BYTE lastLayoutWithoutRestart = 1;

// 64 KiB: both the reported size that makes StartUp look further and the address at which the
// upper half begins.
constexpr std::int32_t eepromHalfSize = 0x10000;
constexpr std::uint32_t mirrorProbeBytes = 32;

// The CX20562-like CX2070x's report lengths and family flags.
constexpr std::uint16_t cx20562InputReportLength = 3;
constexpr std::uint16_t cx20562OutputReportLength = 6;
constexpr std::uint32_t cx20562FamilyFlags = 0x70;

constexpr BYTE i2cFrameReportId = 6;
constexpr BYTE i2cAnswerReportId = 7;
// The length shares its byte with the two option bits 0x80 and 0x40, and 32 (0x20) stays clear of
// both.
constexpr std::uint32_t i2cLargestTransfer = 32;
constexpr BYTE i2cFirstOptionBit = 0x80;
constexpr BYTE i2cSecondOptionBit = 0x40;
// Seven bits, because the frame shifts the address left by one to make room for the direction bit:
// 0x7F becomes 0xFE or 0xFF.
constexpr std::uint32_t i2cLargestAddress = 0x7F;
constexpr std::uint32_t i2cLargestRegister = 0xFFFF;
// The five bytes before the data are the report ID, the length with its options, the address with
// its direction, and the register's high and low bytes.
constexpr std::size_t i2cDataOffset = 5;
// Answers are read until none comes, at most this many.
constexpr std::uint32_t i2cMostAnswers = 1001;

// The version byte of chip version register value 1 to 9; other values stand as they are.
BYTE chipVersionOf(BYTE value) {
    if (value == 1)
        return 0xA0;
    if (value == 2)
        return 0xA1;
    // The values run on without a gap, so 3 gives 0xB0 and 9 gives 0xB6.
    if (value >= 3 && value <= 9)
        return static_cast<BYTE>(0xB0 + value - 3);
    return value;
}

} // namespace

CxAudioHidDev2070x::CxAudioHidDev2070x(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2070x(DeviceType2070x, deviceFlags, mainInterface) {
    // The frames are switched before StartUp because StartUp already reads registers and the
    // EEPROM.
    if (deviceFlags & DeviceCx20562LikeCx2070x)
        UseCx20562Frames();
    // A constructor has no status to give; the object tells what it found through its state.
    StartUp();
}

// The result of ChipFamilyOfType is dereferenced at once, so deviceType must be one that it
// returns a family for.
CxAudioHidDev2070x::CxAudioHidDev2070x(std::int32_t deviceType, std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDevice(*ChipFamilyOfType(deviceType), deviceFlags, mainInterface) {}

// Goes through the protected constructor, so neither UseCx20562Frames nor StartUp runs and nothing
// is sent to a device here.
CxAudioHidDev2070x* CxAudioHidDev2070x::CreateCompanion() {
    return new CxAudioHidDev2070x(DeviceType2070x, 0, CxHidInterface{});
}

ICxAudioBase* CxAudioHidDev2070x::QueryInterface(const char* name) {
    return CxAudioHidDevice::QueryInterface(name);
}

long CxAudioHidDev2070x::AddRef() {
    return CxAudioHidDevice::AddRef();
}

long CxAudioHidDev2070x::Release() {
    return CxAudioHidDevice::Release();
}

ICxAudioBase* CxAudioHidDev2070x::ExtraInterface(const char* name) {
    // The cast selects the ICxAudioBase that belongs to the I2C interface rather than the one of
    // CxAudioHidDevice. No reference is added here.
    if (IsInterfaceName(name, "ICxAudioHidDevI2C"))
        return static_cast<ICxAudioHidDevI2C*>(this);
    return nullptr;
}

void CxAudioHidDev2070x::UseCx20562Frames() {
    CxChipFamily& framing = Memory().Family();
    framing.inputReportLength = cx20562InputReportLength;
    framing.outputReportLength = cx20562OutputReportLength;
    framing.familyFlags = cx20562FamilyFlags;
    // The report IDs and start addresses stay the CX2070x's.
    for (std::uint32_t type = 0; type < memoryTypeCount; ++type) {
        CxMemoryLayout& layout = Memory().Layout(type);
        const CxMemoryLayout& cx20562 = memoryLayoutA[type];
        layout.highestAddress = cx20562.highestAddress;
        layout.accessWidth = cx20562.accessWidth;
        layout.maxPayload = cx20562.maxPayload;
        layout.outputPayloadOffset = cx20562.outputPayloadOffset;
        layout.inputPayloadOffset = cx20562.inputPayloadOffset;
    }
    // The loop leaves accessBits alone. This assignment replaces them whole, so the EEPROM ends up
    // with exactly these two bits.
    Memory().Layout(eepromMemoryType).accessBits = MemoryReadable | MemoryWritable;
}

// Works in order from the chip version through the configuration to the EEPROM size, as each step
// relies on the one before. If the version register cannot be read, AutoConfigure is skipped but
// configured stays StatusOk, so the patch, restart and size steps still run.
std::int32_t CxAudioHidDev2070x::StartUp() {
    BYTE chipVersion = 0;
    std::int32_t configured = StatusOk;
    if (RegisterReadByte(chipVersionRegister, &chipVersion) != StatusOk) {
        SlowDownEepromAccess();
    } else {
        // These parameters are set before AutoConfigure, so that it already finds the missing
        // registers marked with -1.
        if (chipVersion < firstCurrentChipVersion) {
            SetChipParameter(ParamOlderCx2070x, 1);
            for (const std::int32_t index : olderChipUndefinedParameters)
                SetChipParameter(index, -1);
        }
        configured = AutoConfigure();
        const BYTE* layout = EepromConfig().block;
        if (configured != StatusOk || layout[layoutSignatureIndex] != currentLayoutSignature ||
            layout[layoutVersionIndex] < firstCurrentLayoutVersion)
            SlowDownEepromAccess();
    }
    // This write pause of 14 ms replaces the 20 ms that SlowDownEepromAccess may have set just
    // before, while the read pause stays. The order of the two steps therefore decides which write
    // pause holds. The patch number is looked at only after a successful read.
    if (Parameter(ParamOlderCx2070x) == 0) {
        CxPatchVersion patch;
        if (GetPatchVersion(&patch) != StatusOk || patch.numbers[0] == patchNeedingWritePause) {
            LogValue(LogWarning,
                     "CxAudioHidDev2070x::AutoConfigure: forcing delay after write operation",
                     patchedWritePauseMs);
            Memory().Layout(eepromMemoryType).writePauseMs = patchedWritePauseMs;
        }
    }
    // A failed configuration returns only here, after the pauses are set, so later EEPROM access
    // still runs at the slower pace.
    if (configured != StatusOk)
        return configured;
    SetRestartRequired(EepromConfig().block[layoutVersionIndex] > lastLayoutWithoutRestart);
    if (GetEepromSize() == eepromHalfSize) {
        // An older chip is taken to have 128 KiB without a probe; other chips must show that their
        // upper half is distinct.
        if (Parameter(ParamOlderCx2070x) == 1)
            SetEepromSize(2 * eepromHalfSize);
        else
            ProbeEepromUpperHalf();
    }
    return StatusOk;
}

// Sets both pauses together. StartUp calls it when the chip version or configuration cannot be
// read, or when the layout has another signature or a version below 3.
void CxAudioHidDev2070x::SlowDownEepromAccess() {
    CxMemoryLayout& eeprom = Memory().Layout(eepromMemoryType);
    eeprom.writePauseMs = slowEepromWritePauseMs;
    eeprom.readRequestPauseMs = slowEepromReadPauseMs;
}

// Compares the 32 bytes at 0x10000 with those at 0 and doubles the size only if they differ. An
// upper half that reads as all 0xFF counts as absent, so the size stays at 64 KiB even though the
// lower half may hold other bytes.
void CxAudioHidDev2070x::ProbeEepromUpperHalf() {
    BYTE upper[mirrorProbeBytes] = {};
    // Without the probe's bytes the size stays as the EEPROM gives it.
    if (EepromRead(eepromHalfSize, sizeof upper, upper, sizeof upper, nullptr) != StatusOk ||
        std::all_of(std::begin(upper), std::end(upper), [](BYTE byte) { return byte == 0xFF; }))
        return;
    BYTE lower[mirrorProbeBytes] = {};
    if (EepromRead(0, sizeof lower, lower, sizeof lower, nullptr) != StatusOk)
        return;
    // Equal bytes mean that address 0x10000 wrapped round to 0, so there is no second half to
    // count.
    if (std::memcmp(upper, lower, sizeof upper) != 0)
        SetEepromSize(2 * eepromHalfSize);
}

std::int32_t CxAudioHidDev2070x::RestartDevice() {
    // StartUp sets this flag from the layout version. Without it the call ends before anything is
    // written to the chip.
    if (!IsRestartRequired())
        return StatusFeatureNotImplemented;
    return RestartOutcome(RegisterWriteByte(restartRegister, restartCommand));
}

std::int32_t CxAudioHidDev2070x::EepromPrepareForPatch() {
    const std::int32_t status = RegisterSetBit(eepromPreparationRegister, eepromPreparationBit);
    // The pause gives the chip time after the bit is set; when setting it failed there is nothing
    // to wait for.
    if (status == StatusOk)
        Sleep(eepromPreparationMs);
    return status;
}

std::int32_t CxAudioHidDev2070x::EepromPatch(std::uint32_t options, const WCHAR* path,
                                             CxTransferResult* result) {
    const Cx2070xPatchTarget target{*this, DeviceType(), GetChipParameter(ParamOlderCx2070x) == 1,
                                    Memory().HighestAddress(eepromMemoryType)};
    const std::int32_t status = PatchCx2070xFamilyEeprom(target, options, path, result);
    // With neither option the preparation bit is left as it is, and the patch routine's status is
    // returned directly.
    if (!(options & (PatchWrite | PatchVerify)))
        return status;
    // The preparation ends whatever the patch came to; a failed patch stays the answer.
    const std::int32_t ended = RegisterClearBit(eepromPreparationRegister, eepromPreparationBit);
    // When the patch succeeded, the status of clearing the bit is returned, so a good patch can
    // still end in an error here.
    return status != StatusOk ? status : ended;
}

std::int32_t CxAudioHidDev2070x::GetChipVersion(BYTE* version) {
    return ReadChipVersionRegister(*this, chipVersionRegister, chipVersionOf, version);
}

std::int32_t CxAudioHidDev2070x::GetChipCode(std::int32_t* code) {
    if (!code)
        return StatusInvalidPointer;
    BYTE value = 0;
    // Values 1 to 9 give 20701 to 20709. Any other value, and a failed read too, gives 20700 with
    // StatusOk, so the caller cannot tell these cases apart by the status.
    const bool read = RegisterReadByte(chipCodeRegister, &value) == StatusOk;
    *code = read && value >= 1 && value <= 9 ? chipCodeBase + value : chipCodeBase;
    return StatusOk;
}

const char* CxAudioHidDev2070x::ChipCodeSuffix() const {
    return Parameter(ParamOlderCx2070x) == 1 ? nullptr : chipCodeSuffix;
}

std::int32_t CxAudioHidDev2070x::I2cSetOptions(std::uint32_t first, std::uint32_t second) {
    // Any nonzero value switches an option on. Nothing is sent now; SendI2cFrame puts both
    // switches into the length byte of each later frame.
    i2cFirstOption_ = first != 0;
    i2cSecondOption_ = second != 0;
    return StatusOk;
}

std::int32_t CxAudioHidDev2070x::I2cWrite(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                                          BYTE* buffer, std::uint32_t length) {
    return I2cTransfer(AccessWrite, i2cAddress, registerAddress, buffer, length);
}

std::int32_t CxAudioHidDev2070x::I2cRead(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                                         BYTE* buffer, std::uint32_t length) {
    return I2cTransfer(AccessRead, i2cAddress, registerAddress, buffer, length);
}

std::int32_t CxAudioHidDev2070x::I2cReadByte(std::uint32_t i2cAddress,
                                             std::uint32_t registerAddress, BYTE* value) {
    return I2cRead(i2cAddress, registerAddress, value, 1);
}

std::int32_t CxAudioHidDev2070x::I2cWriteByte(std::uint32_t i2cAddress,
                                              std::uint32_t registerAddress, BYTE value) {
    return I2cWrite(i2cAddress, registerAddress, &value, 1);
}

std::int32_t CxAudioHidDev2070x::I2cTransfer(std::uint32_t direction, std::uint32_t i2cAddress,
                                             std::uint32_t registerAddress, BYTE* buffer,
                                             std::uint32_t length) {
    // An address or register the frame cannot carry would reach another device or register.
    const std::int32_t failing = FirstFailing({
        {direction != AccessRead && direction != AccessWrite, StatusInvalidOperation},
        {!buffer, StatusNullBuffer},
        {length == 0 || length > i2cLargestTransfer, StatusZeroBufferSize},
        {i2cAddress > i2cLargestAddress || registerAddress > i2cLargestRegister,
         StatusInvalidParameter},
    });
    // Bad arguments are turned away before the lock is taken, so this return has nothing to
    // release. A length above 32 gives the same status as a length of 0.
    if (failing != StatusOk)
        return failing;
    // One lock spans the frame and its answers. If it were released in between, another user of
    // the transport could take the reports meant for this read.
    std::int32_t status = Transport().Lock();
    if (status != StatusOk)
        return status;
    status = SendI2cFrame(direction, i2cAddress, registerAddress, buffer, length);
    if (status == StatusOk && direction == AccessRead)
        status = ReceiveI2cAnswers(buffer, length);
    // Unlock runs whether or not the transfer worked, and its own error shows only when the
    // transfer had none.
    const std::int32_t unlocked = Transport().Unlock();
    return status != StatusOk ? status : unlocked;
}

// Builds one frame and sends it as a full report. With both options off, writing 2 bytes to
// address 0x1A, register 0x0102, gives 06 02 34 01 02 and then the data; a read of the same place
// has 35 as its third byte.
std::int32_t CxAudioHidDev2070x::SendI2cFrame(std::uint32_t direction, std::uint32_t i2cAddress,
                                              std::uint32_t registerAddress, const BYTE* buffer,
                                              std::uint32_t length) {
    MemoryReport report = {};
    const DWORD reportLength =
        std::min<DWORD>(Transport().Main().outputReportLength, memoryReportSize);
    const DWORD answerLength =
        std::min<DWORD>(Transport().Main().inputReportLength, memoryReportSize);
    // The frame with the data of a write, and the answer to a read, must fit the device's
    // reports whole.
    const std::uint32_t carried = direction == AccessWrite ? length : 0;
    // A write of 32 bytes needs an output report of 37 bytes. A read of 32 bytes needs only 5
    // there, but an input report of 33, as the report ID takes the first byte.
    if (i2cDataOffset + carried > reportLength ||
        (direction == AccessRead && 1 + length > answerLength))
        return StatusInvalidParameter;
    report[0] = i2cFrameReportId;
    report[1] = static_cast<BYTE>(length | (i2cFirstOption_ ? i2cFirstOptionBit : 0) |
                                  (i2cSecondOption_ ? i2cSecondOptionBit : 0));
    report[2] = static_cast<BYTE>(i2cAddress * 2 + (direction == AccessRead ? 1 : 0));
    report[3] = static_cast<BYTE>(registerAddress >> 8);
    report[4] = static_cast<BYTE>(registerAddress);
    if (direction == AccessWrite)
        std::copy_n(buffer, length, report.begin() + i2cDataOffset);
    DWORD written = 0;
    // The whole report goes out, not just the bytes in use; the rest are zero from the
    // initialization above.
    const std::int32_t status = WriteOutputReport(report.data(), reportLength, &written);
    if (status != StatusOk)
        return status;
    return written < reportLength ? StatusDeviceWriteError : StatusOk;
}

// Reads until a read fails, which is the normal end and not an error once an answer has come. Each
// answer is copied to the start of buffer, so the last one stays. If the very first read fails,
// its status is returned.
std::int32_t CxAudioHidDev2070x::ReceiveI2cAnswers(BYTE* buffer, std::uint32_t length) {
    std::uint32_t answers = 0;
    std::int32_t status = StatusOk;
    for (; answers < i2cMostAnswers; ++answers) {
        MemoryReport answer = {};
        DWORD received = 0;
        status = ReadMainInputReport(i2cAnswerReportId, answer.data(), memoryReportSize, &received);
        if (status != StatusOk)
            break;
        // An answer carries at most its own bytes after the report ID.
        const DWORD carried = std::min<DWORD>(received, memoryReportSize);
        // For a length of 4 and 33 bytes received, this copies min(4, 32) = 4 bytes. The test for
        // 0 keeps the unsigned subtraction from wrapping round when nothing was received.
        const std::uint32_t count = std::min<std::uint32_t>(length, carried > 0 ? carried - 1 : 0);
        std::copy_n(answer.begin() + 1, count, buffer);
    }
    return answers > 0 ? StatusOk : status;
}

} // namespace cxaudio
