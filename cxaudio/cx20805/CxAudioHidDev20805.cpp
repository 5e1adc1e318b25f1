/*
 * Presents one USB audio chip through several interfaces: commands, I2C, flash, flash files,
 * upgrades and version queries. StartUp runs in the constructor and probes the firmware; the flags
 * it sets, i2cMaster_ and spiMemory_, decide which interfaces are handed out and which calls are
 * refused later. Most of the work is delegated: commands to channel_, bus bytes to i2c_, flash
 * access to spi_, files to files_, and the second chip's registers to companion_, which comes back
 * through this object's I2C methods. An upgrade is run by a temporary Cx20805FlashUpgrade that
 * uses this object as both device and flash.
 */
#include "cxaudio/cx20805/CxAudioHidDev20805.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/cx20805/CompanionRegisterPatch.h"
#include "cxaudio/cx20805/Cx20805FlashUpgrade.h"
#include "cxaudio/cx20805/SpimemInfoReading.h"
#include "cxaudio/device/VersionTexts.h"
#include "cxaudio/sfs/PlanSfsUpgrade.h"
#include "cxaudio/sfs/SfsImageFile.h"
#include "platform/RuntimeFiles.h"

#include <algorithm>
#include <cstring>

namespace cxaudio {
namespace {

constexpr std::uint16_t i2cMasterCommand = 0x008;
constexpr std::uint16_t tunnelCommand = 0x00C;
constexpr std::uint16_t writeDwordCommand = 0x006;
constexpr std::uint16_t readDwordCommand = 0x106;
constexpr std::uint16_t firmwareVersionCommand = 0x103;
constexpr std::uint16_t streamerResetCommand = 0x001;
// A firmware refuses this way a command it knows but was sent without its data words.
constexpr std::int32_t missingArguments = -1058;

constexpr std::uint32_t sfsHeaderBytes = 64;
constexpr std::uint32_t capabilityDwordAddress = 0x3F912;

constexpr std::int32_t chipCode = 20805;
constexpr char chipCodeText[] = "CX208xx";
// Size handed to PrepareOutBuffer for the chip code text, which itself takes 8 bytes with its
// terminator.
constexpr std::uint32_t chipCodeTextBuffer = 13;
// The base version names the firmware line only.
constexpr std::uint32_t highestBaseVersion = 2;

// Compares exactly four bytes without a terminator, so `header` must hold at least that many.
bool IsSfsHeader(const BYTE* header) {
    return std::memcmp(header, "SFSE", 4) == 0;
}

} // namespace

// StartUp sends commands and uses the members, so it runs in the constructor's body, when the base
// and the members are already built. The family table must have an entry for this device type, as
// the result is dereferenced at once.
CxAudioHidDev20805::CxAudioHidDev20805(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDevice(*ChipFamilyOfType(DeviceType20805), deviceFlags, mainInterface) {
    StartUp();
}

CxAudioHidDev20805::~CxAudioHidDev20805() = default;

ICxAudioBase* CxAudioHidDev20805::QueryInterface(const char* name) {
    return CxAudioHidDevice::QueryInterface(name);
}

long CxAudioHidDev20805::AddRef() {
    return CxAudioHidDevice::AddRef();
}

long CxAudioHidDev20805::Release() {
    return CxAudioHidDevice::Release();
}

// The I2C interface depends on i2cMaster_, and the flash and file interfaces on spiMemory_, so a
// caller gets null for a feature the firmware didn't offer at start-up. The cast to the named
// interface selects which base of this object the returned pointer refers to.
ICxAudioBase* CxAudioHidDev20805::ExtraInterface(const char* name) {
    if (IsInterfaceName(name, "ICxAudioHidDevIO"))
        return static_cast<ICxAudioHidDevIO*>(this);
    if (i2cMaster_ && IsInterfaceName(name, "ICxAudioHidDevI2C"))
        return static_cast<ICxAudioHidDevI2C*>(this);
    if (IsInterfaceName(name, "ICxAudioHidDevSendCmd"))
        return static_cast<ICxAudioHidDevSendCmd*>(this);
    if (spiMemory_ && IsInterfaceName(name, "ICxAudioHidDevSpimem"))
        return static_cast<ICxAudioHidDevSpimem*>(this);
    if (spiMemory_ && IsInterfaceName(name, "ICxAudioHidDevSfs"))
        return static_cast<ICxAudioHidDevSfs*>(this);
    return nullptr;
}

// The order matters: the two probes come first because the flash and I2C methods test their flags,
// the flash size is settled next, and the companion search comes last since it needs a working I2C
// path.
void CxAudioHidDev20805::StartUp() {
    i2cMaster_ = Offers(i2cMasterCommand);
    spiMemory_ = Offers(tunnelCommand);
    if (spiMemory_) {
        SetEepromSize(spi_.Size());
        // The size reported by spi_ is preferred; the header on the flash is consulted only when
        // that is -1. If both fail, the stored size stays -1, and an upgrade then stops with
        // StatusSizeConflict.
        if (GetEepromSize() == -1)
            SetEepromSize(SizeFromSfsHeader());
        // The size is stored by now, so the flash is not kept open after start-up.
        spi_.Close();
    }
    SetChipParameter(ParamEepromDetected, 1);
    std::uint32_t capability = 0;
    // Only whether the read succeeds is kept; the value read is dropped.
    capabilityDword_ = MemoryReadDword(1, capabilityDwordAddress, &capability) == StatusOk;
    // Find reads through I2cTransfer, which returns StatusFeatureNotImplemented while i2cMaster_
    // is false, so the search would be pointless without it.
    if (i2cMaster_)
        companion_.Find();
}

// Probes by sending the command without data words. Plain success means the command exists, and so
// does a refusal with missingArguments, since the firmware had to know the command to miss its
// arguments. Any other failure, including one in the transport, counts as not offered.
bool CxAudioHidDev20805::Offers(std::uint16_t commandId) {
    const CxCommand probe = CxCommand::Make(commandId, {});
    // Starts at 0 so that a failure that leaves no firmware status can't be mistaken for
    // missingArguments.
    std::int32_t chipError = 0;
    const std::int32_t status = SendCommand(&probe, nullptr, &chipError);
    return status == StatusOk || chipError == missingArguments;
}

// Derives the flash size in bytes from the first valid header in block 0 or block 1, and returns
// -1 if neither has one.
std::int32_t CxAudioHidDev20805::SizeFromSfsHeader() {
    for (std::uint32_t block = 0; block < 2; ++block) {
        BYTE header[sfsHeaderBytes] = {};
        // A failed read is treated like a wrong signature, so trouble with block 0 still lets
        // block 1 be tried.
        if (spi_.Read(block * CxSpiMemory::blockSize, sfsHeaderBytes, header, sizeof header,
                      nullptr) != StatusOk ||
            !IsSfsHeader(header))
            continue;
        // The block count is 16 bits, low byte first: header[6] = 0x00 and header[7] = 0x02 give
        // 0x0200, or 512 blocks, which is then multiplied by the block size.
        const std::int32_t sfsBlocks = header[6] | header[7] << 8;
        const std::int32_t size = sfsBlocks * std::int32_t{CxSpiMemory::blockSize};
        LogValue(LogSfs, "CxAudioHidDev20805::AutoConfigure(sfssize)", size);
        return size;
    }
    return -1;
}

std::int32_t CxAudioHidDev20805::RawWrite(const BYTE* bytes, DWORD length) {
    return channel_.RawWrite(bytes, length);
}

std::int32_t CxAudioHidDev20805::RawRead(BYTE* buffer, DWORD size) {
    return channel_.RawRead(buffer, size);
}

// The route for the commands this class builds itself: probes, memory dwords, the version query
// and the streamer reset. Those callers pass null for a reply or firmware status they don't need.
std::int32_t CxAudioHidDev20805::SendCommand(const CxCommand* request, CxCommand* response,
                                             std::int32_t* chipError) {
    return channel_.Send(request, response, chipError);
}

// Both options are ignored and the call succeeds, so a caller that sets them first can carry on.
std::int32_t CxAudioHidDev20805::I2cSetOptions(std::uint32_t /*first*/, std::uint32_t /*second*/) {
    return StatusOk;
}

std::int32_t CxAudioHidDev20805::I2cWrite(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                                          BYTE* buffer, std::uint32_t length) {
    return I2cTransfer(CxI2cMaster::writeChannel, i2cAddress, registerAddress, buffer, length);
}

std::int32_t CxAudioHidDev20805::I2cRead(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                                         BYTE* buffer, std::uint32_t length) {
    return I2cTransfer(CxI2cMaster::readChannel, i2cAddress, registerAddress, buffer, length);
}

std::int32_t CxAudioHidDev20805::I2cReadByte(std::uint32_t i2cAddress,
                                             std::uint32_t registerAddress, BYTE* value) {
    return I2cRead(i2cAddress, registerAddress, value, 1);
}

std::int32_t CxAudioHidDev20805::I2cWriteByte(std::uint32_t i2cAddress,
                                              std::uint32_t registerAddress, BYTE value) {
    // `value` is a by-value parameter, so the buffer passed on is a local copy that lives until
    // the transfer returns.
    return I2cWrite(i2cAddress, registerAddress, &value, 1);
}

// Moves `length` bytes between the buffer and consecutive registers, one register per byte:
// address 0x1000 with length 3 touches 0x1000, 0x1001 and 0x1002. Both directions share the
// checks, the locking and the address switch.
std::int32_t CxAudioHidDev20805::I2cTransfer(std::uint32_t channel, std::uint32_t i2cAddress,
                                             std::uint32_t registerAddress, BYTE* buffer,
                                             std::uint32_t length) {
    // The first true condition decides the status, so a missing I2C master is reported ahead of
    // bad arguments. The Config test also guards UseBusAddress, which dereferences that pointer
    // unchecked.
    if (const std::int32_t status =
            FirstFailing({{!i2cMaster_, StatusFeatureNotImplemented},
                          {!i2c_.Config(channel), StatusInvalidConfiguration},
                          {!buffer, StatusNullBuffer},
                          {length == 0, StatusZeroBufferSize}});
        status != StatusOk)
        return status;
    // The lock covers the address switch and all the bytes together. Taken per byte, it would let
    // another holder point the channel at a different chip in the middle of a transfer.
    if (const std::int32_t status = Transport().Lock(); status != StatusOk)
        return status;
    std::int32_t status = UseBusAddress(channel, i2cAddress);
    // Also skipped entirely when the address switch failed, so no byte goes to the chip addressed
    // before.
    for (std::uint32_t i = 0; status == StatusOk && i < length; ++i)
        status = channel == CxI2cMaster::readChannel
                     ? i2c_.ReadByte(registerAddress + i, buffer + i)
                     : i2c_.WriteByte(registerAddress + i, buffer[i]);
    // Unlocks after success and failure alike. A transfer error takes precedence, and an unlock
    // error is returned only when the transfer itself went well.
    const std::int32_t unlocked = Transport().Unlock();
    return status != StatusOk ? status : unlocked;
}

// Points the channel at another chip only when it isn't there already, which saves a configuration
// on repeated access to one address. The channel must have a configuration, and the caller must
// hold the transport lock.
std::int32_t CxAudioHidDev20805::UseBusAddress(std::uint32_t channel, std::uint32_t i2cAddress) {
    // Works on a copy so that the channel's other settings are carried over and only the bus
    // address changes.
    CxI2cChannelConfig config = *i2c_.Config(channel);
    if (config.busAddress == i2cAddress)
        return StatusOk;
    config.busAddress = i2cAddress;
    return i2c_.Configure(channel, config);
}

// This and the next three methods address the companion's registers, not this chip's memory;
// without a companion a valid request returns StatusDeviceNotFound.
std::int32_t CxAudioHidDev20805::ReadRegister(std::uint32_t address, BYTE* value) {
    return companion_.ReadRegister(address, value);
}

std::int32_t CxAudioHidDev20805::WriteRegister(std::uint32_t address, BYTE value) {
    return companion_.WriteRegister(address, value);
}

std::int32_t CxAudioHidDev20805::ReadRegisters(std::uint32_t address, BYTE* buffer,
                                               std::uint32_t count) {
    return companion_.ReadRegisters(address, buffer, count);
}

std::int32_t CxAudioHidDev20805::WriteRegisters(std::uint32_t address, const BYTE* buffer,
                                                std::uint32_t count) {
    return companion_.WriteRegisters(address, buffer, count);
}

std::int32_t CxAudioHidDev20805::HasCompanionChip() const {
    return companion_.Chip() ? 1 : 0;
}

// Patches the companion from a file, and only as write and verify together: an update type with
// just one of the two bits is refused with StatusInvalidOperation. `result` is never filled in.
std::int32_t CxAudioHidDev20805::CompanionPatch(std::uint32_t updateType, const WCHAR* path,
                                                CxTransferResult* /*result*/) {
    constexpr std::uint32_t writeAndVerify = sfsUpgradeWrite | sfsUpgradeVerify;
    if (const std::int32_t status =
            FirstFailing({{!companion_.Chip(), StatusDeviceNotFound},
                          {(updateType & writeAndVerify) != writeAndVerify, StatusInvalidOperation},
                          {!path, StatusInvalidPatchFile}});
        status != StatusOk)
        return status;
    // As in a flash upgrade, the streamer is reset before anything is patched.
    if (const std::int32_t status = EepromPrepareForPatch(); status != StatusOk)
        return status;
    // The companion is a device object with a progress callback of its own. For the length of the
    // patch it reports to this device's callback, and the one it had is kept to be put back.
    const CxProgressCallback companionProgress =
        companion_.Chip()->SetProgressCallback(Callbacks().Context(), Callbacks().Progress());
    // The status is held instead of returned at once, so the callback is put back after a failed
    // patch too.
    const std::int32_t status = CompanionRegisterPatch(*this).Run(path);
    companion_.Chip()->SetProgressCallback(nullptr, companionProgress);
    return status;
}

// Reads one dword from memory space 0 or 1. StartUp also uses it as a probe, where only the status
// counts.
std::int32_t CxAudioHidDev20805::MemoryReadDword(std::uint32_t space, std::uint32_t address,
                                                 std::uint32_t* value) {
    if (space > 1)
        return StatusInvalidMemoryType;
    if (!value)
        return StatusNullBuffer;
    // Same four-word layout as the write command, with zeros where that one carries the value and
    // the mask.
    const CxCommand request = CxCommand::Make(readDwordCommand, {space, address, 0, 0});
    CxCommand reply;
    if (const std::int32_t status = SendCommand(&request, &reply, nullptr); status != StatusOk)
        return status;
    // A command can succeed and still bring back no data; data[0] is used only when the reply
    // really has a word.
    if (reply.WordCount() < 1)
        return StatusDeviceReadError;
    *value = reply.data[0];
    LogValueChange(LogConnection, "CxAudioHidDev20805::MemoryReadDword", std::int32_t(address),
                   std::int32_t(*value));
    return StatusOk;
}

// Value and mask go to the firmware as given. Nothing is read back here, so success means that the
// command was accepted, not that the memory was checked.
std::int32_t CxAudioHidDev20805::MemoryWriteDword(std::uint32_t space, std::uint32_t address,
                                                  std::uint32_t value, std::uint32_t mask) {
    if (space > 1)
        return StatusInvalidMemoryType;
    LogFieldChange(LogConnection, "CxAudioHidDev20805::MemoryWriteDword", address,
                   std::int32_t(value), std::int32_t(mask));
    const CxCommand request = CxCommand::Make(writeDwordCommand, {space, address, value, mask});
    return SendCommand(&request, nullptr, nullptr);
}

// Like the other flash calls below, this depends on the flag StartUp set from the tunnel probe,
// and returns StatusInvalidOperation without reaching spi_ when the firmware lacks the tunnel.
std::int32_t CxAudioHidDev20805::SpimemOpen(std::uint32_t* bufferSize, std::uint32_t step) {
    if (!spiMemory_)
        return StatusInvalidOperation;
    return spi_.Open(bufferSize, step);
}

std::int32_t CxAudioHidDev20805::SpimemClose() {
    if (!spiMemory_)
        return StatusInvalidOperation;
    return spi_.Close();
}

std::int32_t CxAudioHidDev20805::SpimemRead(std::uint32_t address, std::uint32_t count,
                                            BYTE* buffer, std::uint32_t bufferSize,
                                            CxTransferResult* result) {
    if (!spiMemory_)
        return StatusInvalidOperation;
    return spi_.Read(address, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDev20805::SpimemWrite(std::uint32_t address, std::uint32_t count,
                                             BYTE* buffer, std::uint32_t bufferSize,
                                             CxTransferResult* result) {
    if (!spiMemory_)
        return StatusInvalidOperation;
    return spi_.Write(address, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDev20805::SpimemWriteBlock(std::uint32_t block, BYTE* buffer,
                                                  std::uint32_t size, CxTransferResult* result) {
    if (!spiMemory_)
        return StatusInvalidOperation;
    return spi_.WriteBlock(block, buffer, size, result);
}

std::int32_t CxAudioHidDev20805::SpimemEraseBlock(std::uint32_t block) {
    if (!spiMemory_)
        return StatusInvalidOperation;
    return spi_.EraseBlock(block);
}

std::int32_t CxAudioHidDev20805::SpimemProtect(std::uint32_t on) {
    if (!spiMemory_)
        return StatusInvalidOperation;
    // Any nonzero `on` turns protection on; an upgrade passes 0 before writing and 1 afterwards.
    return spi_.Protect(on != 0);
}

// The result is a size rather than a status, so a missing flash is -1 here and not
// StatusInvalidOperation.
std::int32_t CxAudioHidDev20805::SpimemSize() {
    if (!spiMemory_)
        return -1;
    return spi_.Size();
}

// On this chip the EEPROM calls work on the SPI flash, with the same addresses and the same checks
// as SpimemRead and SpimemWrite.
std::int32_t CxAudioHidDev20805::EepromRead(std::uint32_t address, std::uint32_t count,
                                            BYTE* buffer, std::uint32_t bufferSize,
                                            CxTransferResult* result) {
    return SpimemRead(address, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDev20805::EepromWrite(std::uint32_t address, std::uint32_t count,
                                             BYTE* buffer, std::uint32_t bufferSize,
                                             CxTransferResult* result) {
    return SpimemWrite(address, count, buffer, bufferSize, result);
}

// Sends the reset to the streamer module instead of the default one. Both the flash upgrade and
// the companion patch call this first and stop if it fails.
std::int32_t CxAudioHidDev20805::EepromPrepareForPatch() {
    const CxCommand reset = CxCommand::Make(streamerResetCommand, {}, CxCommand::streamerModule);
    const std::int32_t status = SendCommand(&reset, nullptr, nullptr);
    if (status == StatusOk)
        LogMessage(LogSfs, "EepromPrepareForPatch: Reset streamer app");
    return status;
}

// Runs the flash upgrade and tidies up after it. With neither the write nor the verify bit set no
// upgrade runs and the status is StatusOk, though the flash is still closed.
std::int32_t CxAudioHidDev20805::EepromPatch(std::uint32_t updateType, const WCHAR* path,
                                             CxTransferResult* result) {
    const std::uint64_t imageSize = GetFileSize(path);
    std::uint32_t verificationFailures = 0;
    std::int32_t status = StatusOk;
    if ((updateType & (sfsUpgradeWrite | sfsUpgradeVerify)) != 0)
        status = Cx20805FlashUpgrade(*this, *this, Callbacks())
                     .Run(updateType, path, verificationFailures);
    // Closes the tunnel that the upgrade leaves open, after a failed run as well as a good one.
    if (spiMemory_)
        spi_.Close();
    // What was read of the flash before no longer holds.
    if ((updateType & sfsUpgradeWrite) != 0)
        infoCached_ = false;
    // Filled in only when verification was asked for, and to be read together with the returned
    // status: a run that failed before verifying also leaves the mismatch count at 0.
    if ((updateType & sfsUpgradeVerify) != 0 && result) {
        result->memoryType = 0;
        result->transferredCount = static_cast<std::uint32_t>(imageSize);
        result->mismatchCount = verificationFailures;
        result->verified = 1;
    }
    return status;
}

std::int32_t CxAudioHidDev20805::SetSerialNumber(const WCHAR* /*text*/, std::uint32_t /*length*/,
                                                 const PatchFileInfo* /*patchInfo*/) {
    return StatusSerialNumberNotSupported;
}

// Clears the output before asking the firmware, so a failed query leaves zeros. GetChipVersion
// relies on this when it looks at the numbers without testing the status first.
std::int32_t CxAudioHidDev20805::GetFirmwareVersion(CxFirmwareVersion* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = CxFirmwareVersion{};
    const CxCommand request = CxCommand::Make(firmwareVersionCommand, {0, 0, 0, 0});
    CxCommand reply;
    if (const std::int32_t status = SendCommand(&request, &reply, nullptr); status != StatusOk)
        return status;
    // All four numbers are copied, so a shorter reply is an error rather than a partly filled
    // version.
    if (reply.WordCount() < 4)
        return StatusDeviceReadError;
    std::copy_n(reply.data, 4, version->numbers);
    return StatusOk;
}

// Reports all zeros with success and doesn't ask the device.
std::int32_t CxAudioHidDev20805::GetPatchVersion(CxPatchVersion* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = CxPatchVersion{};
    return StatusOk;
}

// Derived from the first firmware number: 1 and 3 give 0xA0, 2 gives 0xB0, and anything else gives
// 0. After a failed query that number is 0, so the output is 0 and the query's status is returned.
std::int32_t CxAudioHidDev20805::GetChipVersion(BYTE* version) {
    if (!version)
        return StatusInvalidPointer;
    CxFirmwareVersion firmware;
    const std::int32_t status = GetFirmwareVersion(&firmware);
    switch (firmware.numbers[0]) {
    case 1:
    case 3:
        *version = 0xA0;
        break;
    case 2:
        *version = 0xB0;
        break;
    default:
        *version = 0;
        break;
    }
    return status;
}

std::int32_t CxAudioHidDev20805::GetChipCode(std::int32_t* code) {
    if (!code)
        return StatusInvalidPointer;
    *code = chipCode;
    return StatusOk;
}

std::int32_t CxAudioHidDev20805::DeviceGetFirmwareBaseVersionString(char* buffer,
                                                                    std::uint32_t size) {
    CxFirmwareVersion version;
    if (const std::int32_t status = VersionTexts(*this).ReadFirmwareVersion(buffer, size, version);
        status != StatusOk)
        return status;
    const CxFirmwareVersion base{{std::min(version.numbers[0], highestBaseVersion), 0, 0, 0}};
    return VersionTexts::FormatFirmwareVersion(base, FirmwareVersionInDecimal(), buffer, size);
}

std::int32_t CxAudioHidDev20805::DeviceGetChipCodeString(char* buffer, std::uint32_t size) {
    if (const std::int32_t status = PrepareOutBuffer(buffer, size, chipCodeTextBuffer);
        status != StatusOk)
        return status;
    return CopyDeviceString("DeviceGetChipCodeString", chipCodeText, buffer, size);
}

// Only prepares the buffer, with a minimum size of 1; no text is copied into it here.
std::int32_t CxAudioHidDev20805::DeviceGetEepromText(char* buffer, std::uint32_t size) {
    return PrepareOutBuffer(buffer, size, 1);
}

// Type 0 is the flash, the same number EepromPatch puts in its result, and it is writable only if
// the tunnel was found at start-up.
std::int32_t CxAudioHidDev20805::IsMemoryTypeWritable(std::uint32_t memoryType) const {
    return memoryType == 0 && spiMemory_;
}

bool CxAudioHidDev20805::FirmwareVersionInDecimal() const {
    return true;
}

// Answers from info_ once a read has succeeded. A failed read isn't marked as cached, so the next
// call tries again, and the caller's record is left alone. EepromPatch drops the cached copy after
// an upgrade with the write bit.
std::int32_t CxAudioHidDev20805::SpimemInfo(SpimemInfoRecord* info) {
    if (!spiMemory_)
        return StatusInvalidOperation;
    if (!info)
        return StatusInvalidPointer;
    std::int32_t status = StatusOk;
    if (!infoCached_) {
        status = ReadSpimemInfo(spi_, GetEepromSize(), info_);
        infoCached_ = status == StatusOk;
    }
    LogSpimemInfo(info_);
    if (status == StatusOk)
        *info = info_;
    return status;
}

// Create and Open are given the flash size on every call, so files_ works with the size stored at
// that moment; reads, writes and closing need just the handle.
std::int32_t CxAudioHidDev20805::SfsCreateFile(std::uint32_t fileId, std::uint32_t mode,
                                               std::uint32_t size) {
    return files_.Create(fileId, mode, size, GetEepromSize());
}

std::int32_t CxAudioHidDev20805::SfsOpenFile(std::uint32_t fileId, std::uint32_t mode,
                                             std::uint32_t* handle) {
    return files_.Open(fileId, mode, handle, GetEepromSize());
}

std::int32_t CxAudioHidDev20805::SfsWriteFile(std::uint32_t handle, const BYTE* data,
                                              std::uint32_t count, std::uint32_t* written) {
    return files_.Write(handle, data, count, written);
}

std::int32_t CxAudioHidDev20805::SfsReadFile(std::uint32_t handle, BYTE* buffer,
                                             std::uint32_t count, std::uint32_t* read) {
    return files_.Read(handle, buffer, count, read);
}

// Seeking, deleting and asking for a file's size are refused with StatusFeatureNotImplemented,
// whatever the arguments.
std::int32_t CxAudioHidDev20805::SfsSeekFile(std::uint32_t /*handle*/, std::uint32_t /*position*/) {
    return StatusFeatureNotImplemented;
}

std::int32_t CxAudioHidDev20805::SfsCloseFile(std::uint32_t handle) {
    return files_.Close(handle);
}

std::int32_t CxAudioHidDev20805::SfsDeleteFile(std::uint32_t /*fileId*/, std::uint32_t /*mode*/) {
    return StatusFeatureNotImplemented;
}

// `size` is not written, so a caller must test the status before using it.
std::int32_t CxAudioHidDev20805::SfsGetFileSize(std::uint32_t /*handle*/, std::uint32_t* /*size*/) {
    return StatusFeatureNotImplemented;
}

} // namespace cxaudio
