/*
 * Drives the chip through a command channel carried in 62-byte raw reports. SendCommand is the
 * centre: it sends a request with RawWrite, polls RawRead until the reply is ready, and turns a
 * refusal by the chip into a status plus the chip's own error code. The memory dword methods and
 * the start-up probes are built on it. The start-up, run by the constructor, sets the feature
 * flags and the flash size; the Spimem methods check spiMemory_ first and only then forward to
 * spi_, so they refuse on firmware that lacks the tunnel command.
 */
#include "cxaudio/CxAudioHidDev20805.h"

#include "cxaudio/ChipFamilyTable.h"
#include "cxaudio/FormattedLog.h"
#include "cxaudio/Log.h"
#include "cxaudio/SpimemInfoReading.h"
#include "cxaudio/StatusCode.h"
#include "platform/KernelObjects.h"

#include <algorithm>
#include <cstring>

namespace cxaudio {
namespace {

constexpr BYTE rawReportId = 1;
// Report ID, a reserved byte, then the payload.
constexpr DWORD rawReportLength = 62;
constexpr DWORD rawPayloadOffset = 2;
// The payload fills the report behind its two leading bytes: 2 + 60 = 62. RawRead refuses a buffer
// below 60 bytes, so a CxCommand, which SendCommand reads with one call, must not be smaller than
// that.
constexpr DWORD rawPayloadLength = 60;

constexpr std::uint16_t i2cMasterCommand = 0x008;
constexpr std::uint16_t tunnelCommand = 0x00C;
constexpr std::uint16_t writeDwordCommand = 0x006;
constexpr std::uint16_t readDwordCommand = 0x106;
// A firmware refuses this way a command it knows but was sent without its data words.
constexpr std::int32_t missingArguments = -1058;
// More polls than this are worth a warning.
constexpr std::uint32_t usualPolls = 10;

constexpr std::uint32_t sfsHeaderBytes = 64;
constexpr std::uint32_t capabilityDwordAddress = 0x3F912;

bool IsSfsHeader(const BYTE* header) {
    return std::memcmp(header, "SFSE", 4) == 0;
}

} // namespace

CxAudioHidDev20805::CxAudioHidDev20805(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDevice(*ChipFamilyOfType(DeviceType20805), deviceFlags, mainInterface) {
    // Has to come after the base constructor, which puts the main interface into slot 0, because
    // the probes go through its handles. Virtual calls made from here reach this class's versions,
    // not those of a class derived from it.
    StartUp();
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
    if (IsInterfaceName(name, "ICxAudioHidDevSendCmd"))
        return static_cast<ICxAudioHidDevSendCmd*>(this);
    // Firmware without the tunnel command gets null here, so a caller cannot obtain an interface
    // whose methods would refuse.
    if (spiMemory_ && IsInterfaceName(name, "ICxAudioHidDevSpimem"))
        return static_cast<ICxAudioHidDevSpimem*>(this);
    return nullptr;
}

// The tunnel probe must come first, since the flash is asked for its size only if it succeeds. The
// SFS header serves as the fallback when spi_ reports -1, and the Close follows both attempts. The
// EEPROM counts as detected with or without a flash. Of the capability dword only the success of
// the read is kept, not the value.
void CxAudioHidDev20805::StartUp() {
    i2cMaster_ = Offers(i2cMasterCommand);
    spiMemory_ = Offers(tunnelCommand);
    if (spiMemory_) {
        eepromSize_ = spi_.Size();
        if (eepromSize_ == -1)
            eepromSize_ = SizeFromSfsHeader();
        spi_.Close();
    }
    SetChipParameter(ParamEepromDetected, 1);
    std::uint32_t capability = 0;
    capabilityDword_ = MemoryReadDword(1, capabilityDwordAddress, &capability) == StatusOk;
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
        // The block count is stored low byte first: bytes 00 01 give 0x0100, which is 256 blocks,
        // and the flash size is that many times blockSize. A failed read or a foreign header only
        // moves the search on to the next block.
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
    // Cuts the bytes into 60-byte payloads: 130 bytes go out as 60, 60 and 10, the last one padded
    // with the zeros the report starts with. A failed report ends the loop, with the earlier ones
    // already sent.
    for (DWORD sent = 0; sent < length; sent += rawPayloadLength) {
        BYTE report[rawReportLength] = {rawReportId};
        std::copy_n(bytes + sent, std::min(length - sent, rawPayloadLength),
                    report + rawPayloadOffset);
        if (const std::int32_t status = WriteReport(report, rawReportLength, 0, nullptr);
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
    // HidD_GetInputReport takes the wanted report ID from the first byte, so it is set before the
    // call. Exactly 60 bytes reach the caller; the rest of a larger buffer stays as it was.
    BYTE report[rawReportLength] = {rawReportId};
    if (GetInputReport(interfaces_[0].readHandle, report, rawReportLength) != StatusOk)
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
    // The first poll goes out at once and a sleep precedes each later one, so an unanswered
    // command gives up after replyPolls reads and 999 sleeps. A failed read ends the wait
    // immediately; only a reply that is not ready yet is polled again.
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
    // A negative status is the chip's refusal. The caller gets the general StatusCapeCommandFailed
    // and finds the reason in chipError, which Offers needs to tell a known command from an
    // unknown one; the response is left untouched.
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
    // A command can succeed without returning data, and then there is no dword to hand out.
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
    // Asks spi_ anew, so the size that start-up may have taken from an SFS header into eepromSize_
    // is not used here.
    return spi_.Size();
}

std::int32_t CxAudioHidDev20805::SpimemInfo(SpimemInfoRecord* info) {
    if (!spiMemory_)
        return StatusInvalidOperation;
    if (!info)
        return StatusInvalidPointer;
    std::int32_t status = StatusOk;
    // The record is read from the flash once and then served from info_. A failure is not cached,
    // so the next call tries again, and the caller's record is filled only on success.
    if (!infoCached_) {
        status = ReadSpimemInfo(spi_, eepromSize_, info_);
        infoCached_ = status == StatusOk;
    }
    LogSpimemInfo(info_);
    if (status == StatusOk)
        *info = info_;
    return status;
}

} // namespace cxaudio
