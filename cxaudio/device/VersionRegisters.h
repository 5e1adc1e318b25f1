#pragma once

// The versions a chip shows in its registers, read through the device's register access. A
// family without the registers (an address below 0) shows all zeros.

#include "cxaudio/core/CxFirmwareVersion.h"
#include "cxaudio/core/CxPatchVersion.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"

#include <cstdint>

namespace cxaudio {

// Four register pairs from `address`, each pair holding its two numbers low one first.
std::int32_t ReadFirmwareVersionRegisters(ICxAudioHidDev& device, std::int32_t address,
                                          CxFirmwareVersion* version);
// Three registers from `address`, most significant first.
std::int32_t ReadPatchVersionRegisters(ICxAudioHidDev& device, std::int32_t address,
                                       CxPatchVersion* version);

} // namespace cxaudio
