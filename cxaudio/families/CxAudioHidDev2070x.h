#pragma once

// The CX2070x family: 32-byte EEPROM frames, a restart through a register, and an I2C bus to
// the devices around the chip.

#include "cxaudio/device/CxAudioHidDevice.h"
#include "cxaudio/interfaces/ICxAudioHidDevI2C.h"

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

    std::int32_t RestartDevice() override;
    std::int32_t EepromPrepareForPatch() override;
    std::int32_t EepromPatch(std::uint32_t options, const WCHAR* path,
                             CxTransferResult* result) override;
    std::int32_t GetChipVersion(BYTE* version) override;
    std::int32_t GetChipCode(std::int32_t* code) override;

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
    // The families built on this one tell their chip by this register too.
    static constexpr std::uint32_t chipCodeRegister = 0x1005;

    // For the families built on this one: they run their own start-up instead of this one's.
    CxAudioHidDev2070x(std::int32_t deviceType, std::uint32_t deviceFlags,
                       const CxHidInterface& mainInterface);

    ICxAudioBase* ExtraInterface(const char* name) override;
    const char* ChipCodeSuffix() const override;

private:
    // A CX2070x that presents itself like a CX20562 is framed like one.
    void UseCx20562Frames();
    std::int32_t StartUp();
    // An EEPROM that says 64 KiB may be twice as large: its upper half either mirrors the lower
    // one (the address lines wrap) or holds its own bytes.
    void ProbeEepromUpperHalf();
    void SlowDownEepromAccess();
    std::int32_t I2cTransfer(std::uint32_t direction, std::uint32_t i2cAddress,
                             std::uint32_t registerAddress, BYTE* buffer, std::uint32_t length);
    std::int32_t SendI2cFrame(std::uint32_t direction, std::uint32_t i2cAddress,
                              std::uint32_t registerAddress, const BYTE* buffer,
                              std::uint32_t length);
    std::int32_t ReceiveI2cAnswers(BYTE* buffer, std::uint32_t length);

    // Switches that I2cSetOptions stores for the I2C frames that follow.
    bool i2cFirstOption_ = false;
    bool i2cSecondOption_ = false;
};

} // namespace cxaudio
