#pragma once

// A chip's I2C bus: frames to and from the devices on it.

#include "cxaudio/interfaces/ICxAudioBase.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

class ICxAudioHidDevI2C : public ICxAudioBase {
public:
    // Two switches that later frames carry.
    virtual std::int32_t I2cSetOptions(std::uint32_t first, std::uint32_t second) = 0;
    virtual std::int32_t I2cWrite(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                                  BYTE* buffer, std::uint32_t length) = 0;
    virtual std::int32_t I2cRead(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                                 BYTE* buffer, std::uint32_t length) = 0;
    virtual std::int32_t I2cReadByte(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                                     BYTE* value) = 0;
    virtual std::int32_t I2cWriteByte(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                                      BYTE value) = 0;

protected:
    ~ICxAudioHidDevI2C() = default;
};

} // namespace cxaudio
