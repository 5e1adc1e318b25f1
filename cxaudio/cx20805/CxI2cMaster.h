#pragma once

// The I2C master of a CX20805's firmware, reached through its command channel: two channels,
// 0 for reads and 1 for writes, each configured with its device's bus address and moving one
// byte per transfer.

#include "cxaudio/interfaces/ICxAudioHidDevSendCmd.h"
#include "platform/WindowsTypes.h"

#include <array>
#include <cstdint>
#include <optional>

namespace cxaudio {

struct CxI2cChannelConfig {
    std::array<std::uint32_t, 3> mode = {};
    std::uint32_t busAddress = 0;
    std::uint32_t flag = 0;
    // 1 to 3 bytes of register address.
    std::uint32_t registerBytes = 0;
    std::uint32_t speedHz = 0;
};

class CxI2cMaster {
public:
    static constexpr std::uint32_t readChannel = 0;
    static constexpr std::uint32_t writeChannel = 1;

    explicit CxI2cMaster(ICxAudioHidDevSendCmd& channel);

    // The configurations the start-up gives the two channels for a device at `busAddress`.
    static CxI2cChannelConfig ReadConfig(std::uint32_t busAddress);
    static CxI2cChannelConfig WriteConfig(std::uint32_t busAddress);

    // 12 for a channel, address, flag, width or speed out of range, before anything is sent.
    std::int32_t Configure(std::uint32_t channel, const CxI2cChannelConfig& config);
    // The channel's configuration once it was configured.
    const std::optional<CxI2cChannelConfig>& Config(std::uint32_t channel) const;
    // One byte at a register of the device the channel is configured for; 16 for a register
    // wider than the channel's register width.
    std::int32_t ReadByte(std::uint32_t registerAddress, BYTE* value);
    std::int32_t WriteByte(std::uint32_t registerAddress, BYTE value);

private:
    // Sets up and carries out one transfer on a configured channel.
    std::int32_t Transfer(std::uint32_t channel, std::uint32_t registerAddress, BYTE data);

    ICxAudioHidDevSendCmd& channel_;
    std::array<std::optional<CxI2cChannelConfig>, 2> configs_;
};

} // namespace cxaudio
