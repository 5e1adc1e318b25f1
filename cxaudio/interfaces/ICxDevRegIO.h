#pragma once

// Byte registers of a device reached through another chip, one register at a time.

#include "cxaudio/interfaces/ICxAudioBase.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

class ICxDevRegIO : public ICxAudioBase {
public:
    virtual std::int32_t ReadRegister(std::uint32_t address, BYTE* value) = 0;
    virtual std::int32_t WriteRegister(std::uint32_t address, BYTE value) = 0;
    // Consecutive registers from `address`.
    virtual std::int32_t ReadRegisters(std::uint32_t address, BYTE* buffer,
                                       std::uint32_t count) = 0;
    virtual std::int32_t WriteRegisters(std::uint32_t address, const BYTE* buffer,
                                        std::uint32_t count) = 0;

protected:
    ~ICxDevRegIO() = default;
};

} // namespace cxaudio
