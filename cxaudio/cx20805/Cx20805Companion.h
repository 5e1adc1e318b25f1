#pragma once

// The CX2070x that may sit beside a CX20805 on its I2C bus: found at one of its two bus
// addresses by its identity registers, then reached register by register, each register told
// to the transfer callback. Holds the companion's device object while it lives.

#include "cxaudio/cx20805/CxI2cMaster.h"
#include "cxaudio/device/DeviceCallbacks.h"
#include "cxaudio/families/CxAudioHidDev2070x.h"
#include "cxaudio/interfaces/ICxAudioHidDevI2C.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

class Cx20805Companion {
public:
    Cx20805Companion(ICxAudioHidDevI2C& bus, CxI2cMaster& master, const DeviceCallbacks& callbacks);
    Cx20805Companion(const Cx20805Companion&) = delete;
    Cx20805Companion& operator=(const Cx20805Companion&) = delete;
    ~Cx20805Companion();

    // Looks for the companion on the bus, which must be there.
    void Find();
    // Null without a companion.
    CxAudioHidDev2070x* Chip() const { return chip_; }

    // StatusDeviceNotFound without a companion.
    std::int32_t ReadRegister(std::uint32_t address, BYTE* value);
    std::int32_t WriteRegister(std::uint32_t address, BYTE value);
    std::int32_t ReadRegisters(std::uint32_t address, BYTE* buffer, std::uint32_t count);
    std::int32_t WriteRegisters(std::uint32_t address, const BYTE* buffer, std::uint32_t count);

private:
    // Whether a CX2070x answers at the bus address with registers in its ranges.
    bool IsAt(std::uint32_t busAddress);
    std::int32_t AccessRegister(std::uint32_t channel, std::uint32_t address, BYTE* value);

    ICxAudioHidDevI2C& bus_;
    CxI2cMaster& master_;
    const DeviceCallbacks& callbacks_;
    // Held with one reference.
    CxAudioHidDev2070x* chip_ = nullptr;
    std::uint32_t busAddress_ = 0;
};

} // namespace cxaudio
