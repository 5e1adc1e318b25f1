/*
 * Reads one register byte and lets the family's own function turn it into a version; `*version` is
 * left unchanged when the read fails.
 */
#include "cxaudio/families/ChipVersionRegister.h"

#include "cxaudio/core/StatusCode.h"

namespace cxaudio {

std::int32_t ReadChipVersionRegister(ICxAudioHidDev& device, std::uint32_t address,
                                     ChipVersionOfRegister versionOf, BYTE* version) {
    if (!version)
        return StatusInvalidPointer;
    BYTE value = 0;
    const std::int32_t status = device.RegisterReadByte(address, &value);
    if (status == StatusOk)
        *version = versionOf(value);
    return status;
}

} // namespace cxaudio
