#pragma once

// The chip version of a family that tells it by one register.

#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

// The version byte that a value of the family's register stands for.
using ChipVersionOfRegister = BYTE (*)(BYTE value);

// Reads the register at `address` and gives the version its value stands for: 7 for a null
// `version`, the read's status when the register cannot be read.
std::int32_t ReadChipVersionRegister(ICxAudioHidDev& device, std::uint32_t address,
                                     ChipVersionOfRegister versionOf, BYTE* version);

} // namespace cxaudio
