#pragma once

// The CX2070x family: 32-byte EEPROM frames, and an I2C bus to the devices around the chip.

#include "cxaudio/CxAudioHidDevice.h"
#include "cxaudio/ICxAudioHidDevI2C.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev2070x : public CxAudioHidDevice, public ICxAudioHidDevI2C {
public:
    CxAudioHidDev2070x(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);

    // A CX2070x reached through another chip's I2C bus: no HID interface of its own and no
    // start-up. The caller holds its one reference.
    static CxAudioHidDev2070x* CreateCompanion();

    // Both interfaces share the object's one count.
    ICxAudioBase* QueryInterface(const char* name) override;
    long AddRef() override;
    long Release() override;

    std::int32_t I2cSetOptions(std::uint32_t first, std::uint32_t second) override;
    std::int32_t I2cWrite(std::uint32_t i2cAddress, std::uint32_t registerAddress, BYTE* buffer,
                          std::uint32_t length) override;
    std::int32_t I2cRead(std::uint32_t i2cAddress, std::uint32_t registerAddress, BYTE* buffer,
                         std::uint32_t length) override;
    std::int32_t I2cReadByte(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                             BYTE* value) override;
    std::int32_t I2cWriteByte(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                              BYTE value) override;

protected:
    // For the families built on this one: they run their own start-up instead of this one's.
    CxAudioHidDev2070x(std::int32_t deviceType, std::uint32_t deviceFlags,
                       const CxHidInterface& mainInterface);

    ICxAudioBase* ExtraInterface(const char* name) override;
};

} // namespace cxaudio
