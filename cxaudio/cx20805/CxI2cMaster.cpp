/*
 * Moves single bytes to and from the registers of I2C devices by sending commands over the chip's
 * command channel. Configure has to succeed for a channel before ReadByte or WriteByte can use it,
 * since both go through Transfer, which takes the register width from the stored configuration. A
 * write ends with the transfer command, while a read goes on to fetch the byte the transfer
 * brought in.
 */
#include "cxaudio/cx20805/CxI2cMaster.h"

#include "cxaudio/core/StatusCode.h"

namespace cxaudio {
namespace {

constexpr std::uint16_t configureCommand = 0x008;
constexpr std::uint16_t setUpCommand = 0x009;
constexpr std::uint16_t transferCommand = 0x00A;
constexpr std::uint16_t fetchCommand = 0x109;

constexpr std::uint32_t channelCount = 2;
constexpr std::uint32_t busSpeedHz = 400000;
// Companion registers are 16 bits wide.
constexpr std::uint32_t companionRegisterBytes = 2;
// Each transfer moves one byte.
constexpr std::uint32_t bytesPerTransfer = 1;

bool IsValid(const CxI2cChannelConfig& config) {
    return config.busAddress != 0 && config.speedHz != 0 && config.flag <= 1 &&
           config.registerBytes >= 1 && config.registerBytes <= 3;
}

// The register as the bus sends it, most significant byte first, and the data byte above it.
std::uint32_t TransferWord(std::uint32_t registerAddress, std::uint32_t registerBytes, BYTE data) {
    // With width 2, register 0x1234 and data 0xAB, the address bytes swap to 0x3412 and the data
    // lands above them: 0x00AB3412. With width 1, register 0x34 gives 0xAB34.
    std::uint32_t word = registerAddress;
    if (registerBytes == 2)
        word = ((registerAddress & 0xFF) << 8) | ((registerAddress >> 8) & 0xFF);
    return word | std::uint32_t{data} << (8 * registerBytes);
}

} // namespace

CxI2cMaster::CxI2cMaster(ICxAudioHidDevSendCmd& channel)
    : channel_(channel) {}

CxI2cChannelConfig CxI2cMaster::ReadConfig(std::uint32_t busAddress) {
    return {{0, 2, 1}, busAddress, 0, companionRegisterBytes, busSpeedHz};
}

CxI2cChannelConfig CxI2cMaster::WriteConfig(std::uint32_t busAddress) {
    return {{0, 3, 0}, busAddress, 0, companionRegisterBytes, busSpeedHz};
}

std::int32_t CxI2cMaster::Configure(std::uint32_t channel, const CxI2cChannelConfig& config) {
    if (channel >= channelCount || !IsValid(config))
        return StatusInvalidParameter;
    const CxCommand request = CxCommand::Make(
        configureCommand, {channel, config.mode[0], config.mode[1], config.mode[2],
                           config.busAddress, config.flag, config.registerBytes, config.speedHz});
    if (const std::int32_t status = channel_.SendCommand(&request, nullptr, nullptr);
        status != StatusOk)
        return status;
    // Stored only once the command succeeded, so a refused one leaves Transfer working with the
    // earlier configuration.
    configs_[channel] = config;
    return StatusOk;
}

const std::optional<CxI2cChannelConfig>& CxI2cMaster::Config(std::uint32_t channel) const {
    // A channel out of range gets the read channel's entry, which keeps the index inside the
    // array.
    return configs_[channel < channelCount ? channel : readChannel];
}

std::int32_t CxI2cMaster::ReadByte(std::uint32_t registerAddress, BYTE* value) {
    if (!value)
        return StatusNullBuffer;
    if (const std::int32_t status = Transfer(readChannel, registerAddress, 0); status != StatusOk)
        return status;
    const CxCommand fetch = CxCommand::Make(fetchCommand, {readChannel, 0, bytesPerTransfer});
    CxCommand reply;
    if (const std::int32_t status = channel_.SendCommand(&fetch, &reply, nullptr);
        status != StatusOk)
        return status;
    // A reply without data words holds no byte; here, as on the earlier failures, *value keeps
    // what it had.
    if (reply.WordCount() < 1)
        return StatusDeviceReadError;
    *value = static_cast<BYTE>(reply.data[0]);
    return StatusOk;
}

std::int32_t CxI2cMaster::WriteByte(std::uint32_t registerAddress, BYTE value) {
    return Transfer(writeChannel, registerAddress, value);
}

std::int32_t CxI2cMaster::Transfer(std::uint32_t channel, std::uint32_t registerAddress,
                                   BYTE data) {
    const std::optional<CxI2cChannelConfig>& config = configs_[channel];
    if (!config)
        return StatusInvalidConfiguration;
    // With width 2 the shift is 16, so 0xFFFF passes and 0x10000 is refused before anything is
    // sent. Without the check, excess bits would be lost in the byte swap or, with width 1, run
    // into the data byte.
    if (registerAddress >> (8 * config->registerBytes) != 0)
        return StatusInvalidMemoryAddress;
    const CxCommand setUp =
        CxCommand::Make(setUpCommand, {channel, 0, bytesPerTransfer,
                                       TransferWord(registerAddress, config->registerBytes, data)});
    if (const std::int32_t status = channel_.SendCommand(&setUp, nullptr, nullptr);
        status != StatusOk)
        return status;
    const CxCommand transfer = CxCommand::Make(transferCommand, {channel});
    return channel_.SendCommand(&transfer, nullptr, nullptr);
}

} // namespace cxaudio
