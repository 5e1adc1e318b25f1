/*
 * Probes the EEPROM through the device's own read, write and register calls and leaves its
 * findings in the parameters, the EEPROM state and the memory layout it was given by reference.
 * Run sets the order: the two header bytes come first, a write test follows only if they are
 * blank, then Classify judges the header. The configuration block, the size code comparison and
 * the patch version come after that because the first two depend on what Classify and the write
 * test set. The first failing device call ends the run with its status, and the steps after it are
 * left out.
 */
#include "cxaudio/device/EepromProbe.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/chip/EepromLayout.h"
#include "cxaudio/chip/EepromSizeCode.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"

namespace cxaudio {
namespace {

// The EEPROM write test writes one byte of the configuration block and puts it back.
constexpr std::uint32_t eepromTestAddress = 43;
// Differs from the 0xFF that an erased cell reads as, so on blank storage a write that took effect
// shows when the byte is read back.
constexpr BYTE eepromTestByte = 'T';
// Where the EEPROM holds the 16-bit size of its storage area.
constexpr std::uint32_t storageSizeAddress = 5;
// Signed on purpose of the arithmetic below: the EEPROM size minus this gap can go negative
// instead of wrapping to a huge limit.
constexpr std::int32_t storageAreaEndGap = 4;

void logEepromHeader(const BYTE (&header)[2], const char* magicLabel, const char* sizeCodeLabel) {
    LogValue(LogConnection, magicLabel, header[0]);
    LogValue(LogConnection, sizeCodeLabel, header[1]);
}

} // namespace

// Four of the arguments are kept as references, so the device, parameters, state and layout must
// outlive the probe.
EepromProbe::EepromProbe(ICxAudioHidDev& device, std::int32_t deviceType,
                         ChipParameters& parameters, EepromState& eeprom,
                         CxMemoryLayout& eepromLayout)
    : device_(device)
    , deviceType_(deviceType)
    , parameters_(parameters)
    , eeprom_(eeprom)
    , eepromLayout_(eepromLayout) {}

std::int32_t EepromProbe::Run() {
    // Detection starts from "no" on each run, because Classify and TestWrites set these flags to 1
    // and do not clear them. The payload and patch version parameters are not reset here, so a run
    // that ends early leaves their earlier values.
    parameters_[ParamEepromDetected] = 0;
    parameters_[ParamEepromValid] = 0;
    eeprom_ = EepromState{};
    BYTE header[2] = {};
    std::int32_t status = device_.EepromRead(0, sizeof header, header, sizeof header, nullptr);
    if (status != StatusOk)
        return status;
    logEepromHeader(header, "Base::AutoConfigure:Eeprom.MagicByte (initial)",
                    "Base::AutoConfigure:Eeprom.EeepromSizeCode (initial)");
    // A header with other content is proof enough, so the test write is limited to a blank one in
    // a writable memory type. The header is read again afterwards, and that second reading is what
    // Classify sees.
    if (header[0] == 0xFF && header[1] == 0xFF && device_.IsMemoryTypeWritable(eepromMemoryType)) {
        status = TestWrites();
        if (status == StatusOk)
            status = device_.EepromRead(0, sizeof header, header, sizeof header, nullptr);
        if (status != StatusOk)
            return status;
    }
    logEepromHeader(header, "Base::AutoConfigure:Eeprom.MagicByte (final)",
                    "Base::AutoConfigure:Eeprom.EeepromSizeCode (final)");
    eeprom_.config.magicByte = header[0];
    eeprom_.config.sizeCode = header[1];
    status = Classify();
    // Only a valid EEPROM has its configuration block cached; otherwise the block stays as the
    // fresh EepromState made it.
    if (status == StatusOk && parameters_[ParamEepromValid] == 1)
        status = device_.EepromRead(CxEepromConfig::blockAddress, CxEepromConfig::blockSize,
                                    eeprom_.config.block, CxEepromConfig::blockSize, nullptr);
    // A register of -1 means there is none to compare with; it has to be ruled out here because
    // MatchPayloadToChip casts the number to unsigned. Detected is enough, so a blank EEPROM that
    // passed the write test is compared too, with size code 0xFF.
    if (status == StatusOk && parameters_[ParamEepromDetected] == 1 &&
        parameters_[ParamEepromSizeCodeRegister] != -1)
        status = MatchPayloadToChip();
    if (status != StatusOk)
        return status;
    return NotePatchVersionPresence();
}

std::int32_t EepromProbe::TestWrites() {
    BYTE before = 0;
    std::int32_t status = device_.EepromRead(eepromTestAddress, 1, &before, 1, nullptr);
    if (status != StatusOk)
        return status;
    LogMessage(LogConnection, "Base::AutoConfigure:Writing to EEPROM[0]");
    BYTE test = eepromTestByte;
    status = device_.EepromWrite(eepromTestAddress, 1, &test, 1, nullptr);
    if (status != StatusOk)
        return status;
    LogMessage(LogConnection, "Base::AutoConfigure:Reading from EEPROM[0]");
    BYTE after = 0;
    status = device_.EepromRead(eepromTestAddress, 1, &after, 1, nullptr);
    if (status != StatusOk)
        return status;
    if (after == eepromTestByte) {
        parameters_[ParamEepromDetected] = 1;
        LogText(LogConnection, "Base::AutoConfigure", "EEPROM test succeeded");
    }
    // An unchanged byte needs no second write: either the write had no effect, or the cell held
    // the test byte already.
    if (after == before)
        return StatusOk;
    // The byte goes back where the test wrote it.
    LogMessage(LogConnection, "Base::AutoConfigure:Writing back to EEPROM[0]");
    return device_.EepromWrite(eepromTestAddress, 1, &before, 1, nullptr);
}

// Sorts the header into absent, detected or valid. The absent cases leave ParamEepromDetected
// alone, so a blank EEPROM that passed TestWrites stays detected although its header still reads
// FF FF. Size and storage area are worked out for a valid header only and otherwise remain -1.
std::int32_t EepromProbe::Classify() {
    const BYTE magic = eeprom_.config.magicByte;
    const BYTE sizeCode = eeprom_.config.sizeCode;
    const char* absent = nullptr;
    if (magic == 0xFF && sizeCode == 0xFF)
        absent = "No EEPROM: FF FF";
    else if (magic == 0xFF && sizeCode == 0)
        absent = "No EEPROM: FF 00";
    else if (magic == 0 && sizeCode == 0)
        absent = "No EEPROM: 00 00";
    if (absent) {
        LogText(LogConnection, "Base::AutoConfigure", absent);
        return StatusOk;
    }
    parameters_[ParamEepromDetected] = 1;
    LogText(LogConnection, "Base::AutoConfigure", "EEPROM is detected");
    if (magic != validEepromMagic)
        return StatusOk;
    LogText(LogConnection, "Base::AutoConfigure", "EEPROM is valid");
    parameters_[ParamEepromValid] = 1;
    eeprom_.size = EepromSizeFromCode(sizeCode);
    LogValue(LogConnection, "Base::AutoConfigure: EEPROM size", eeprom_.size);
    const std::int32_t status = FindStorageArea();
    LogValue(LogConnection, "Base::AutoConfigure: EEPROM storage size", eeprom_.storageSize);
    LogValue(LogConnection, "Base::AutoConfigure: EEPROM storage address", eeprom_.storageAddress);
    return status;
}

std::int32_t EepromProbe::FindStorageArea() {
    // Zero says "no storage area", as opposed to the -1 of "not known"; the address stays -1
    // unless an area is found.
    eeprom_.storageSize = 0;
    if (deviceType_ == DeviceType20562)
        return StatusOk;
    WORD size = 0;
    const std::int32_t status = device_.EepromReadWord(storageSizeAddress, &size);
    if (status != StatusOk)
        return status;
    // The area ends 4 bytes before the EEPROM does; one that does not fit there is none.
    if (size < eeprom_.size - storageAreaEndGap) {
        // With an EEPROM of 8192 bytes and a stored size of 1000, the area starts at 8192 - 1000 -
        // 4 = 7188 and its last byte is 8187, which leaves 8188 to 8191 free.
        eeprom_.storageSize = size;
        eeprom_.storageAddress = eeprom_.size - size - storageAreaEndGap;
    }
    return StatusOk;
}

std::int32_t EepromProbe::MatchPayloadToChip() {
    BYTE chipSizeCode = 0;
    const std::int32_t status = device_.RegisterReadByte(
        static_cast<std::uint32_t>(parameters_[ParamEepromSizeCodeRegister]), &chipSizeCode);
    if (status != StatusOk || chipSizeCode == eeprom_.config.sizeCode)
        return status;
    // A chip that addresses the EEPROM by another size only gets single bytes right.
    eepromLayout_.maxPayload = 1;
    // Goes together with the payload of 1 set above: MemoryTransfer cuts its chunks by that
    // layout's maxPayload.
    parameters_[ParamEepromPayloadUsable] = 0;
    LogMessage(LogConnection,
               "Changing EEPROM payload size to 1 (device is unaware about EEPROM size)");
    return StatusOk;
}

std::int32_t EepromProbe::NotePatchVersionPresence() {
    CxPatchVersion patch;
    const std::int32_t status = device_.GetPatchVersion(&patch);
    if (status != StatusOk)
        return status;
    // A version whose first three numbers are all zero counts as no patch, while 0.2.0 counts as
    // one. EepromText relies on this flag before it follows the chip text pointer.
    const bool present = patch.numbers[0] || patch.numbers[1] || patch.numbers[2];
    parameters_[ParamPatchVersionPresent] = present ? 1 : 0;
    return StatusOk;
}

} // namespace cxaudio
