/*
 * Reads version numbers out of a chip's registers with a single RegisterRead each. Both functions
 * zero the result before anything else can fail and fill it only after a successful read, so a
 * failed read leaves zeros as well as its status.
 */
#include "cxaudio/device/VersionRegisters.h"

#include "cxaudio/core/StatusCode.h"

namespace cxaudio {
namespace {

constexpr std::uint32_t firmwareVersionBytes = 16;

} // namespace

std::int32_t ReadFirmwareVersionRegisters(ICxAudioHidDev& device, std::int32_t address,
                                          CxFirmwareVersion* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = CxFirmwareVersion{};
    // Has to come before the cast below, which would turn an address of -1 into register
    // 0xFFFFFFFF.
    if (address < 0)
        return StatusOk;
    BYTE bytes[firmwareVersionBytes] = {};
    const std::int32_t status = device.RegisterRead(static_cast<std::uint32_t>(address),
                                                    sizeof bytes, bytes, sizeof bytes, nullptr);
    if (status != StatusOk)
        return status;
    *version = CxFirmwareVersion{{bytes[1], bytes[0], bytes[3], bytes[2]}};
    return StatusOk;
}

std::int32_t ReadPatchVersionRegisters(ICxAudioHidDev& device, std::int32_t address,
                                       CxPatchVersion* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = CxPatchVersion{};
    if (address < 0)
        return StatusOk;
    // Only three numbers come from registers and the fourth is set to 0: bytes 1, 2, 3 give 1, 2,
    // 3, 0.
    BYTE bytes[3] = {};
    const std::int32_t status = device.RegisterRead(static_cast<std::uint32_t>(address),
                                                    sizeof bytes, bytes, sizeof bytes, nullptr);
    if (status != StatusOk)
        return status;
    *version = CxPatchVersion{{bytes[0], bytes[1], bytes[2], 0}};
    return StatusOk;
}

} // namespace cxaudio
