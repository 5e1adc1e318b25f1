#include "cxaudio/cx20805/CxAudioHidDev20805.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/cx20805/SpimemInfoReading.h"
#include "cxaudio/device/VersionTexts.h"
#include "cxaudio/s37/HandleS37Records.h"
#include "cxaudio/sfs/PlanSfsUpgrade.h"
#include "cxaudio/sfs/SfsImageFile.h"
#include "cxaudio/sfs/SfsUpgrade.h"
#include "platform/KernelObjects.h"
#include "platform/RuntimeFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace cxaudio {
namespace {

constexpr BYTE rawReportId = 1;
// Report ID, a reserved byte, then the payload.
constexpr DWORD rawReportLength = 62;
constexpr DWORD rawPayloadOffset = 2;
constexpr DWORD rawPayloadLength = 60;

constexpr std::uint16_t i2cMasterCommand = 0x008;
constexpr std::uint16_t tunnelCommand = 0x00C;
constexpr std::uint16_t writeDwordCommand = 0x006;
constexpr std::uint16_t readDwordCommand = 0x106;
constexpr std::uint16_t firmwareVersionCommand = 0x103;
constexpr std::uint16_t streamerResetCommand = 0x001;
// A firmware refuses this way a command it knows but was sent without its data words.
constexpr std::int32_t missingArguments = -1058;
// More polls than this are worth a warning.
constexpr std::uint32_t usualPolls = 10;

constexpr std::uint32_t sfsHeaderBytes = 64;
constexpr std::uint32_t capabilityDwordAddress = 0x3F912;

// Where a companion CX2070x answers, and the ranges its identity registers hold.
constexpr std::uint32_t companionAddresses[] = {0x14, 0x54};
struct RegisterRange {
    std::uint32_t address;
    BYTE lowest;
    BYTE highest;
};
constexpr RegisterRange companionIdentity[] = {
    {0x1000, 0x01, 0x05}, {0x1001, 0x02, 0x02}, {0x1002, 0x05, 0x05}, {0x1005, 0x01, 0x09}};

constexpr std::int32_t chipCode = 20805;
constexpr char chipCodeText[] = "CX208xx";
constexpr std::uint32_t chipCodeTextBuffer = 13;
// The base version names the firmware line only.
constexpr std::uint32_t highestBaseVersion = 2;

// The tunnel an upgrade asks for, and the smaller one it falls back to.
constexpr std::uint32_t upgradeTunnelSize = 4096;
constexpr std::uint32_t upgradeTunnelStep = 1024;
constexpr std::uint32_t fallbackTunnelSize = 1024;
constexpr std::uint32_t fallbackTunnelStep = 256;

bool IsSfsHeader(const BYTE* header) {
    return std::memcmp(header, "SFSE", 4) == 0;
}

// Runs `access` on each of `count` consecutive registers up to the first failure.
template <typename Access>
std::int32_t EachRegister(const BYTE* buffer, std::uint32_t count, const Access& access) {
    if (const std::int32_t status =
            FirstFailing({{!buffer, StatusNullBuffer}, {count == 0, StatusZeroBufferSize}});
        status != StatusOk)
        return status;
    std::int32_t status = StatusOk;
    for (std::uint32_t i = 0; status == StatusOk && i < count; ++i)
        status = access(i);
    return status;
}

// Every destination of the plan lies wholly inside the flash.
std::int32_t CheckPlanFitsFlash(const SfsUpgradePlan& plan, std::int32_t flashSize) {
    const std::int32_t copyCount =
        std::min<std::int32_t>(plan.copyCount, SfsUpgradePlan::maxCopies);
    for (std::int32_t i = 0; i < copyCount; ++i) {
        for (const SfsExtent& destination : {plan.copies[i].primary, plan.copies[i].secondary}) {
            if (destination.count == 0)
                continue;
            const std::int64_t end =
                (std::int64_t{destination.first} + destination.count) * std::int64_t{sfsBlockSize};
            if (end <= flashSize)
                continue;
            LogValue(LogSfsFault, "EepromPatch: out of flash",
                     destination.first + destination.count - 1);
            return StatusSizeConflict;
        }
    }
    return StatusOk;
}

std::unique_ptr<std::uint8_t[]> AllocateBlock(const char* failureText) {
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[sfsBlockSize]);
    if (!block)
        LogMessage(LogSfsError, failureText);
    return block;
}

} // namespace

CxAudioHidDev20805::CxAudioHidDev20805(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDevice(*ChipFamilyOfType(DeviceType20805), deviceFlags, mainInterface) {
    StartUp();
}

CxAudioHidDev20805::~CxAudioHidDev20805() {
    if (companion_)
        companion_->Release();
}

ICxAudioBase* CxAudioHidDev20805::QueryInterface(const char* name) {
    return CxAudioHidDevice::QueryInterface(name);
}

long CxAudioHidDev20805::AddRef() {
    return CxAudioHidDevice::AddRef();
}

long CxAudioHidDev20805::Release() {
    return CxAudioHidDevice::Release();
}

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

void CxAudioHidDev20805::StartUp() {
    i2cMaster_ = Offers(i2cMasterCommand);
    spiMemory_ = Offers(tunnelCommand);
    if (spiMemory_) {
        SetEepromSize(spi_.Size());
        if (GetEepromSize() == -1)
            SetEepromSize(SizeFromSfsHeader());
        spi_.Close();
    }
    SetChipParameter(ParamEepromDetected, 1);
    std::uint32_t capability = 0;
    capabilityDword_ = MemoryReadDword(1, capabilityDwordAddress, &capability) == StatusOk;
    FindCompanion();
}

void CxAudioHidDev20805::FindCompanion() {
    if (!i2cMaster_)
        return;
    for (const std::uint32_t address : companionAddresses) {
        if (!IsCompanionAt(address))
            continue;
        LogValue(LogConnection, "CxAudioHidDev20805::AutoConfigure(I2C-address-final)",
                 std::int32_t(address));
        companion_ = CxAudioHidDev2070x::CreateCompanion();
        companionAddress_ = address;
        return;
    }
}

bool CxAudioHidDev20805::IsCompanionAt(std::uint32_t busAddress) {
    if (i2c_.Configure(CxI2cMaster::readChannel, CxI2cMaster::ReadConfig(busAddress)) != StatusOk ||
        i2c_.Configure(CxI2cMaster::writeChannel, CxI2cMaster::WriteConfig(busAddress)) != StatusOk)
        return false;
    LogValue(LogConnection, "CxAudioHidDev20805::AutoConfigure(I2C-address)",
             std::int32_t(busAddress));
    bool inRanges = true;
    for (const RegisterRange& identity : companionIdentity) {
        BYTE value = 0;
        if (I2cTransfer(CxI2cMaster::readChannel, busAddress, identity.address, &value, 1) !=
            StatusOk)
            return false;
        LogValueChange(LogConnection, "CxAudioHidDev20805::AutoConfigure(I2C-register)",
                       std::int32_t(identity.address), value);
        inRanges = inRanges && value >= identity.lowest && value <= identity.highest;
    }
    return inRanges;
}

bool CxAudioHidDev20805::Offers(std::uint16_t commandId) {
    const CxCommand probe = CxCommand::Make(commandId, {});
    std::int32_t chipError = 0;
    const std::int32_t status = SendCommand(&probe, nullptr, &chipError);
    return status == StatusOk || chipError == missingArguments;
}

std::int32_t CxAudioHidDev20805::SizeFromSfsHeader() {
    for (std::uint32_t block = 0; block < 2; ++block) {
        BYTE header[sfsHeaderBytes] = {};
        if (spi_.Read(block * CxSpiMemory::blockSize, sfsHeaderBytes, header, sizeof header,
                      nullptr) != StatusOk ||
            !IsSfsHeader(header))
            continue;
        const std::int32_t sfsBlocks = header[6] | header[7] << 8;
        const std::int32_t size = sfsBlocks * std::int32_t{CxSpiMemory::blockSize};
        LogValue(LogSfs, "CxAudioHidDev20805::AutoConfigure(sfssize)", size);
        return size;
    }
    return -1;
}

std::int32_t CxAudioHidDev20805::RawWrite(const BYTE* bytes, DWORD length) {
    if (!bytes)
        return StatusNullBuffer;
    if (length == 0)
        return StatusZeroBufferSize;
    for (DWORD sent = 0; sent < length; sent += rawPayloadLength) {
        BYTE report[rawReportLength] = {rawReportId};
        std::copy_n(bytes + sent, std::min(length - sent, rawPayloadLength),
                    report + rawPayloadOffset);
        if (const std::int32_t status = Transport().Write(report, rawReportLength, 0, nullptr);
            status != StatusOk)
            return status;
    }
    return StatusOk;
}

std::int32_t CxAudioHidDev20805::RawRead(BYTE* buffer, DWORD size) {
    if (!buffer)
        return StatusNullBuffer;
    if (size == 0)
        return StatusZeroBufferSize;
    if (size < rawPayloadLength)
        return StatusBufferTooSmall;
    BYTE report[rawReportLength] = {rawReportId};
    if (GetInputReport(Transport().Main().readHandle, report, rawReportLength) != StatusOk)
        return StatusDeviceReadError;
    std::copy_n(report + rawPayloadOffset, rawPayloadLength, buffer);
    return StatusOk;
}

std::int32_t CxAudioHidDev20805::SendCommand(const CxCommand* request, CxCommand* response,
                                             std::int32_t* chipError) {
    if (chipError)
        *chipError = 0;
    if (!request)
        return StatusInvalidParameter;
    if (const std::int32_t status =
            RawWrite(reinterpret_cast<const BYTE*>(request), sizeof *request);
        status != StatusOk)
        return status;
    CxCommand reply;
    std::uint32_t polls = 0;
    while (!reply.IsReady() && polls < replyPolls) {
        if (polls > 0)
            Sleep(1);
        ++polls;
        if (const std::int32_t status = RawRead(reinterpret_cast<BYTE*>(&reply), sizeof reply);
            status != StatusOk)
            return status;
    }
    if (!reply.IsReady()) {
        LogMessage(LogError, "CxAudioHidDev20805::SendCommand(no reply)");
        return StatusDeviceReadError;
    }
    if (polls > usualPolls)
        LogValue(LogWarning, "CxAudioHidDev20805::SendCommand(nTries)", std::int32_t(polls));
    if (reply.Status() < 0) {
        LogValue(LogError, "CxAudioHidDev20805::SendCommand(response.command_id)",
                 reply.CommandId());
        LogValue(LogError, "CxAudioHidDev20805::SendCommand(response.app_module_id)",
                 std::int32_t(reply.moduleId));
        LogValue(LogError, "CxAudioHidDev20805::SendCommand(response.num_32b_words)",
                 reply.Status());
        if (chipError)
            *chipError = reply.Status();
        return StatusCapeCommandFailed;
    }
    if (response)
        *response = reply;
    return StatusOk;
}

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
    return I2cWrite(i2cAddress, registerAddress, &value, 1);
}

std::int32_t CxAudioHidDev20805::I2cTransfer(std::uint32_t channel, std::uint32_t i2cAddress,
                                             std::uint32_t registerAddress, BYTE* buffer,
                                             std::uint32_t length) {
    if (const std::int32_t status =
            FirstFailing({{!i2cMaster_, StatusFeatureNotImplemented},
                          {!i2c_.Config(channel), StatusInvalidConfiguration},
                          {!buffer, StatusNullBuffer},
                          {length == 0, StatusZeroBufferSize}});
        status != StatusOk)
        return status;
    if (const std::int32_t status = Transport().Lock(); status != StatusOk)
        return status;
    std::int32_t status = UseBusAddress(channel, i2cAddress);
    for (std::uint32_t i = 0; status == StatusOk && i < length; ++i)
        status = channel == CxI2cMaster::readChannel
                     ? i2c_.ReadByte(registerAddress + i, buffer + i)
                     : i2c_.WriteByte(registerAddress + i, buffer[i]);
    const std::int32_t unlocked = Transport().Unlock();
    return status != StatusOk ? status : unlocked;
}

std::int32_t CxAudioHidDev20805::UseBusAddress(std::uint32_t channel, std::uint32_t i2cAddress) {
    CxI2cChannelConfig config = *i2c_.Config(channel);
    if (config.busAddress == i2cAddress)
        return StatusOk;
    config.busAddress = i2cAddress;
    return i2c_.Configure(channel, config);
}

std::int32_t CxAudioHidDev20805::ReadRegister(std::uint32_t address, BYTE* value) {
    return AccessRegister(CxI2cMaster::readChannel, address, value);
}

std::int32_t CxAudioHidDev20805::WriteRegister(std::uint32_t address, BYTE value) {
    return AccessRegister(CxI2cMaster::writeChannel, address, &value);
}

std::int32_t CxAudioHidDev20805::ReadRegisters(std::uint32_t address, BYTE* buffer,
                                               std::uint32_t count) {
    return EachRegister(buffer, count,
                        [&](std::uint32_t i) { return ReadRegister(address + i, buffer + i); });
}

std::int32_t CxAudioHidDev20805::WriteRegisters(std::uint32_t address, const BYTE* buffer,
                                                std::uint32_t count) {
    return EachRegister(buffer, count,
                        [&](std::uint32_t i) { return WriteRegister(address + i, buffer[i]); });
}

std::int32_t CxAudioHidDev20805::AccessRegister(std::uint32_t channel, std::uint32_t address,
                                                BYTE* value) {
    if (!companion_)
        return StatusDeviceNotFound;
    if (const std::int32_t status = I2cTransfer(channel, companionAddress_, address, value, 1);
        status != StatusOk)
        return status;
    CxTransferResult record;
    record.direction = channel == CxI2cMaster::writeChannel ? 1 : 0;
    record.requestedCount = 1;
    record.transferredCount = 1;
    record.lastChunkCount = 1;
    record.firstAddress = address;
    record.lastAddress = address;
    record.lastChunkData[0] = *value;
    return Callbacks().ReportTransfer(record) != 0 ? StatusAborted : StatusOk;
}

std::int32_t CxAudioHidDev20805::HasCompanionChip() const {
    return companion_ ? 1 : 0;
}

std::int32_t CxAudioHidDev20805::CompanionPatch(std::uint32_t updateType, const WCHAR* path,
                                                CxTransferResult* /*result*/) {
    constexpr std::uint32_t writeAndVerify = sfsUpgradeWrite | sfsUpgradeVerify;
    if (const std::int32_t status =
            FirstFailing({{!companion_, StatusDeviceNotFound},
                          {(updateType & writeAndVerify) != writeAndVerify, StatusInvalidOperation},
                          {!path, StatusInvalidPatchFile}});
        status != StatusOk)
        return status;
    if (const std::int32_t status = EepromPrepareForPatch(); status != StatusOk)
        return status;
    const CxProgressCallback companionProgress =
        companion_->SetProgressCallback(Callbacks().Context(), Callbacks().Progress());
    const std::int32_t status = PatchCompanionRegisters(path);
    companion_->SetProgressCallback(nullptr, companionProgress);
    return status;
}

std::int32_t CxAudioHidDev20805::PatchCompanionRegisters(const WCHAR* path) {
    S37ChunkBuffer chunks;
    if (!chunks.Allocate()) {
        LogMessage(LogS37 | LogError, "HandleS37Records::malloc");
        return StatusInsufficientMemory;
    }
    if (const std::int32_t status = HandleS37Records(path, chunks); status != StatusOk)
        return status;
    for (const S37ChunkBuffer::Chunk& chunk : chunks.Chunks())
        if (const std::int32_t status = PatchRegisterChunk(chunk); status != StatusOk)
            return status;
    return StatusOk;
}

std::int32_t CxAudioHidDev20805::PatchRegisterChunk(const S37ChunkBuffer::Chunk& chunk) {
    const auto size = static_cast<std::uint32_t>(chunk.data.size());
    LogValue(LogS37, "RegisterMemoryPatch(Memory Address)", std::int32_t(chunk.address));
    LogValue(LogS37, "Payload size(RegisterMemoryPatch)", std::int32_t(size));
    if (const std::int32_t status = WriteRegisters(chunk.address, chunk.data.data(), size);
        status != StatusOk)
        return status;
    std::vector<BYTE> readBack(size);
    if (const std::int32_t status = ReadRegisters(chunk.address, readBack.data(), size);
        status != StatusOk)
        return status;
    return std::equal(readBack.begin(), readBack.end(), chunk.data.begin())
               ? StatusOk
               : StatusVerificationFailed;
}

std::int32_t CxAudioHidDev20805::MemoryReadDword(std::uint32_t space, std::uint32_t address,
                                                 std::uint32_t* value) {
    if (space > 1)
        return StatusInvalidMemoryType;
    if (!value)
        return StatusNullBuffer;
    const CxCommand request = CxCommand::Make(readDwordCommand, {space, address, 0, 0});
    CxCommand reply;
    if (const std::int32_t status = SendCommand(&request, &reply, nullptr); status != StatusOk)
        return status;
    if (reply.WordCount() < 1)
        return StatusDeviceReadError;
    *value = reply.data[0];
    LogValueChange(LogConnection, "CxAudioHidDev20805::MemoryReadDword", std::int32_t(address),
                   std::int32_t(*value));
    return StatusOk;
}

std::int32_t CxAudioHidDev20805::MemoryWriteDword(std::uint32_t space, std::uint32_t address,
                                                  std::uint32_t value, std::uint32_t mask) {
    if (space > 1)
        return StatusInvalidMemoryType;
    LogFieldChange(LogConnection, "CxAudioHidDev20805::MemoryWriteDword", address,
                   std::int32_t(value), std::int32_t(mask));
    const CxCommand request = CxCommand::Make(writeDwordCommand, {space, address, value, mask});
    return SendCommand(&request, nullptr, nullptr);
}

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
    return spi_.Protect(on != 0);
}

std::int32_t CxAudioHidDev20805::SpimemSize() {
    if (!spiMemory_)
        return -1;
    return spi_.Size();
}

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

std::int32_t CxAudioHidDev20805::EepromPrepareForPatch() {
    const CxCommand reset = CxCommand::Make(streamerResetCommand, {}, CxCommand::streamerModule);
    const std::int32_t status = SendCommand(&reset, nullptr, nullptr);
    if (status == StatusOk)
        LogMessage(LogSfs, "EepromPrepareForPatch: Reset streamer app");
    return status;
}

std::int32_t CxAudioHidDev20805::EepromPatch(std::uint32_t updateType, const WCHAR* path,
                                             CxTransferResult* result) {
    const std::uint64_t imageSize = GetFileSize(path);
    std::uint32_t verificationFailures = 0;
    std::int32_t status = StatusOk;
    if ((updateType & (sfsUpgradeWrite | sfsUpgradeVerify)) != 0) {
        SfsImageInfo image;
        SfsUpgradePlan plan;
        status = PlanUpgrade(updateType, path, image, plan);
        if (status == StatusOk)
            status = CarryOutUpgrade(updateType, path, image, plan, verificationFailures);
    }
    if (spiMemory_)
        spi_.Close();
    // What was read of the flash before no longer holds.
    if ((updateType & sfsUpgradeWrite) != 0)
        infoCached_ = false;
    if ((updateType & sfsUpgradeVerify) != 0 && result) {
        result->memoryType = 0;
        result->transferredCount = static_cast<std::uint32_t>(imageSize);
        result->mismatchCount = verificationFailures;
        result->verified = 1;
    }
    return status;
}

std::int32_t CxAudioHidDev20805::PlanUpgrade(std::uint32_t flags, const WCHAR* path,
                                             SfsImageInfo& image, SfsUpgradePlan& plan) {
    if (const std::int32_t status = EepromPrepareForPatch(); status != StatusOk)
        return status;
    if (const std::int32_t status = HandleImageFile(path, &image); status != StatusOk)
        return status;
    // A flash without a valid header, blank or left so by an upgrade cut short, is planned for
    // as one without partitions.
    SpimemInfoRecord flash;
    static_cast<void>(SpimemInfo(&flash));
    const std::int32_t flashSize = GetEepromSize();
    if (flashSize == -1) {
        LogMessage(LogSfsFault, "EepromPatch: unknown flash size");
        return StatusSizeConflict;
    }
    if (const std::int32_t status = PlanSfsUpgrade(flags, &image, &flash, &plan);
        status != StatusOk)
        return status;
    LogValue(LogSfs, "EepromPatch: upgrade type", plan.upgradeType);
    return CheckPlanFitsFlash(plan, flashSize);
}

std::int32_t CxAudioHidDev20805::CarryOutUpgrade(std::uint32_t flags, const WCHAR* path,
                                                 const SfsImageInfo& image,
                                                 const SfsUpgradePlan& plan,
                                                 std::uint32_t& verificationFailures) {
    LogMessage(LogSfs, "EepromPatch: ====== opening file =========");
    std::FILE* file = _wfopen(path, L"rb");
    if (!file) {
        LogWideText(LogSfsError, "EepromPatch::fopen", path);
        return StatusFileOpenError;
    }
    const std::int32_t status = RunUpgrade(flags, file, image, plan, verificationFailures);
    if (std::fclose(file) != 0) {
        LogMessage(LogSfsError, "PatchEeprom::fclose");
        return status == StatusOk ? StatusFileCloseError : status;
    }
    return status;
}

std::int32_t CxAudioHidDev20805::RunUpgrade(std::uint32_t flags, std::FILE* file,
                                            const SfsImageInfo& image, const SfsUpgradePlan& plan,
                                            std::uint32_t& verificationFailures) {
    const bool write = (flags & sfsUpgradeWrite) != 0;
    const bool verify = (flags & sfsUpgradeVerify) != 0;
    const std::unique_ptr<std::uint8_t[]> writeBuffer =
        AllocateBlock("EepromPatch::malloc(SFS_BLOCKSIZE) - write");
    if (!writeBuffer)
        return StatusInsufficientMemory;
    std::unique_ptr<std::uint8_t[]> verifyBuffer;
    if (verify) {
        verifyBuffer = AllocateBlock("EepromPatch::malloc(SFS_BLOCKSIZE) - verify");
        if (!verifyBuffer)
            return StatusInsufficientMemory;
    }
    if (const std::int32_t status = OpenUpgradeTunnel(); status != StatusOk)
        return status;
    if (write) {
        LogMessage(LogSfs, "EepromPatch: Unprotecting flash memory");
        if (const std::int32_t status = SpimemProtect(0); status != StatusOk)
            return status;
    }
    const std::uint32_t temporaryTag =
        (image.flags & SfsImageReno) != 0 ? SfsTagRenoTemporaryHeader : SfsTagTemporaryHeader;
    SfsUpgrade upgrade(
        *this, file, flags, temporaryTag, SfsUpgrade::Block(writeBuffer.get(), sfsBlockSize),
        {verifyBuffer.get(), verify ? sfsBlockSize : 0},
        [this](std::uint32_t processed) { return Callbacks().ReportProgress(processed, nullptr); });
    const std::int32_t status = upgrade.Run(plan);
    verificationFailures = upgrade.VerificationFailures();
    if (write) {
        LogMessage(LogSfs, "EepromPatch: Protecting flash memory");
        // The upgrade's own outcome is what the caller needs; a flash left writable is no
        // failure of it.
        static_cast<void>(SpimemProtect(1));
    }
    return status;
}

std::int32_t CxAudioHidDev20805::OpenUpgradeTunnel() {
    LogValue(LogSfs, "EepromPatch: Configuring tunneling with step",
             std::int32_t{upgradeTunnelStep});
    std::uint32_t size = upgradeTunnelSize;
    const std::int32_t status = SpimemOpen(&size, upgradeTunnelStep);
    if (status != StatusCapeCommandFailed)
        return status;
    LogValueChange(LogSfs, "EepromPatch: Configuring tunneling with buffer size snd step",
                   std::int32_t{fallbackTunnelSize}, std::int32_t{fallbackTunnelStep});
    size = fallbackTunnelSize;
    return SpimemOpen(&size, fallbackTunnelStep);
}

std::int32_t CxAudioHidDev20805::SetSerialNumber(const WCHAR* /*text*/, std::uint32_t /*length*/,
                                                 const PatchFileInfo* /*patchInfo*/) {
    return StatusSerialNumberNotSupported;
}

std::int32_t CxAudioHidDev20805::GetFirmwareVersion(CxFirmwareVersion* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = CxFirmwareVersion{};
    const CxCommand request = CxCommand::Make(firmwareVersionCommand, {0, 0, 0, 0});
    CxCommand reply;
    if (const std::int32_t status = SendCommand(&request, &reply, nullptr); status != StatusOk)
        return status;
    if (reply.WordCount() < 4)
        return StatusDeviceReadError;
    std::copy_n(reply.data, 4, version->numbers);
    return StatusOk;
}

std::int32_t CxAudioHidDev20805::GetPatchVersion(CxPatchVersion* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = CxPatchVersion{};
    return StatusOk;
}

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

std::int32_t CxAudioHidDev20805::DeviceGetEepromText(char* buffer, std::uint32_t size) {
    return PrepareOutBuffer(buffer, size, 1);
}

std::int32_t CxAudioHidDev20805::IsMemoryTypeWritable(std::uint32_t memoryType) const {
    return memoryType == 0 && spiMemory_;
}

bool CxAudioHidDev20805::FirmwareVersionInDecimal() const {
    return true;
}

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

std::int32_t CxAudioHidDev20805::SfsSeekFile(std::uint32_t /*handle*/, std::uint32_t /*position*/) {
    return StatusFeatureNotImplemented;
}

std::int32_t CxAudioHidDev20805::SfsCloseFile(std::uint32_t handle) {
    return files_.Close(handle);
}

std::int32_t CxAudioHidDev20805::SfsDeleteFile(std::uint32_t /*fileId*/, std::uint32_t /*mode*/) {
    return StatusFeatureNotImplemented;
}

std::int32_t CxAudioHidDev20805::SfsGetFileSize(std::uint32_t /*handle*/, std::uint32_t* /*size*/) {
    return StatusFeatureNotImplemented;
}

} // namespace cxaudio
