#pragma once

// A field of bits inside a register of 1, 2 or 4 bytes (low byte first), read or written
// through the device's register access: a write reads the register and changes only the field.

#include "cxaudio/interfaces/ICxAudioHidDev.h"

#include <cstdint>

namespace cxaudio {

std::int32_t AccessRegisterBitField(ICxAudioHidDev& device, std::uint32_t direction,
                                    std::uint32_t address, std::uint32_t width,
                                    std::uint32_t lowBit, std::uint32_t highBit,
                                    std::uint32_t* value);

} // namespace cxaudio
