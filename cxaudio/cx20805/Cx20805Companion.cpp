/*
 * Finds a second chip on the I2C bus and moves single bytes to and from its registers. Find tries
 * the candidate addresses through IsAt, which sets up both bus channels and compares identity
 * registers, and a match leaves chip_ and busAddress_ set. Register calls depend on that state:
 * AccessRegister refuses them while chip_ is null, otherwise it transfers one byte and reports it
 * to the callback. The block calls repeat the single-register calls through EachRegister.
 */
#include "cxaudio/cx20805/Cx20805Companion.h"

#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"

namespace cxaudio {
namespace {

// Where a companion CX2070x answers, and the ranges its identity registers hold.
constexpr std::uint32_t companionAddresses[] = {0x14, 0x54};
// Both bounds are inclusive, so {0x1001, 0x02, 0x02} accepts the value 2 alone.
struct RegisterRange {
    std::uint32_t address;
    BYTE lowest;
    BYTE highest;
};
constexpr RegisterRange companionIdentity[] = {
    {0x1000, 0x01, 0x05}, {0x1001, 0x02, 0x02}, {0x1002, 0x05, 0x05}, {0x1005, 0x01, 0x09}};

// Runs `access` on each of `count` consecutive registers up to the first failure.
template <typename Access>
std::int32_t EachRegister(const BYTE* buffer, std::uint32_t count, const Access& access) {
    // A zero count is an error here, not an empty success.
    if (const std::int32_t status =
            FirstFailing({{!buffer, StatusNullBuffer}, {count == 0, StatusZeroBufferSize}});
        status != StatusOk)
        return status;
    std::int32_t status = StatusOk;
    // Registers done before a failure stay done; nothing is rolled back.
    for (std::uint32_t i = 0; status == StatusOk && i < count; ++i)
        status = access(i);
    return status;
}

} // namespace

Cx20805Companion::Cx20805Companion(ICxAudioHidDevI2C& bus, CxI2cMaster& master,
                                   const DeviceCallbacks& callbacks)
    : bus_(bus)
    , master_(master)
    , callbacks_(callbacks) {}

Cx20805Companion::~Cx20805Companion() {
    if (chip_)
        chip_->Release();
}

// The first matching address wins, 0x14 before 0x54. Without a match chip_ stays null, which is
// how the other methods know there is no companion.
void Cx20805Companion::Find() {
    for (const std::uint32_t address : companionAddresses) {
        if (!IsAt(address))
            continue;
        LogValue(LogConnection, "CxAudioHidDev20805::AutoConfigure(I2C-address-final)",
                 std::int32_t(address));
        chip_ = CxAudioHidDev2070x::CreateCompanion();
        busAddress_ = address;
        return;
    }
}

bool Cx20805Companion::IsAt(std::uint32_t busAddress) {
    // Both channels need a configuration before the first read, because the device's I2cTransfer
    // refuses a channel without one. A failure here just counts as no chip at this address.
    if (master_.Configure(CxI2cMaster::readChannel, CxI2cMaster::ReadConfig(busAddress)) !=
            StatusOk ||
        master_.Configure(CxI2cMaster::writeChannel, CxI2cMaster::WriteConfig(busAddress)) !=
            StatusOk)
        return false;
    LogValue(LogConnection, "CxAudioHidDev20805::AutoConfigure(I2C-address)",
             std::int32_t(busAddress));
    bool inRanges = true;
    for (const RegisterRange& identity : companionIdentity) {
        BYTE value = 0;
        if (bus_.I2cRead(busAddress, identity.address, &value, 1) != StatusOk)
            return false;
        LogValueChange(LogConnection, "CxAudioHidDev20805::AutoConfigure(I2C-register)",
                       std::int32_t(identity.address), value);
        // A value out of range doesn't end the loop, so the remaining identity registers are still
        // read and logged; a failed read does end it.
        inRanges = inRanges && value >= identity.lowest && value <= identity.highest;
    }
    return inRanges;
}

std::int32_t Cx20805Companion::ReadRegister(std::uint32_t address, BYTE* value) {
    return AccessRegister(CxI2cMaster::readChannel, address, value);
}

std::int32_t Cx20805Companion::WriteRegister(std::uint32_t address, BYTE value) {
    return AccessRegister(CxI2cMaster::writeChannel, address, &value);
}

std::int32_t Cx20805Companion::ReadRegisters(std::uint32_t address, BYTE* buffer,
                                             std::uint32_t count) {
    return EachRegister(buffer, count,
                        [&](std::uint32_t i) { return ReadRegister(address + i, buffer + i); });
}

std::int32_t Cx20805Companion::WriteRegisters(std::uint32_t address, const BYTE* buffer,
                                              std::uint32_t count) {
    return EachRegister(buffer, count,
                        [&](std::uint32_t i) { return WriteRegister(address + i, buffer[i]); });
}

// Shared by reads and writes: `channel` picks the direction, and `value` is the source of a write
// or the target of a read.
std::int32_t Cx20805Companion::AccessRegister(std::uint32_t channel, std::uint32_t address,
                                              BYTE* value) {
    if (!chip_)
        return StatusDeviceNotFound;
    const bool write = channel == CxI2cMaster::writeChannel;
    if (const std::int32_t status = write ? bus_.I2cWrite(busAddress_, address, value, 1)
                                          : bus_.I2cRead(busAddress_, address, value, 1);
        status != StatusOk)
        return status;
    CxTransferResult record;
    record.direction = write ? 1 : 0;
    record.requestedCount = 1;
    record.transferredCount = 1;
    record.lastChunkCount = 1;
    record.firstAddress = address;
    record.lastAddress = address;
    record.lastChunkData[0] = *value;
    // The callback runs after the byte has moved, so StatusAborted doesn't undo that register; it
    // does stop a block transfer before the next one.
    return callbacks_.ReportTransfer(record) != 0 ? StatusAborted : StatusOk;
}

} // namespace cxaudio
