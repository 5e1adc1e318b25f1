/*
 * Reads or replaces the bits lowBit to highBit, both included, by fetching the whole register,
 * joining its bytes into one number and masking. Both directions share the checks and the register
 * read; a write then stores the whole register back.
 */
#include "cxaudio/device/RegisterBitField.h"

#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/transport/MemoryReportFrame.h"

namespace cxaudio {

std::int32_t AccessRegisterBitField(ICxAudioHidDev& device, std::uint32_t direction,
                                    std::uint32_t address, std::uint32_t width,
                                    std::uint32_t lowBit, std::uint32_t highBit,
                                    std::uint32_t* value) {
    const bool knownWidth = width == 1 || width == 2 || width == 4;
    // The conditions are all evaluated before the call, so none may dereference value. With a
    // width of 2, highBit may be at most 15.
    const std::int32_t failing = FirstFailing({
        {direction > AccessWrite, StatusInvalidOperation},
        {!knownWidth || lowBit > highBit || highBit >= 8 * width, StatusInvalidBitField},
        {!value, StatusNullBuffer},
    });
    if (failing != StatusOk)
        return failing;
    // Computed in 64 bits because a full 32-bit field shifts by 32. Bits 4 to 6 give (1 << 3) - 1
    // = 7, and a mask of 0x70 below.
    const std::uint64_t fieldMask = (std::uint64_t{1} << (highBit - lowBit + 1)) - 1;
    if (direction == AccessWrite && *value > fieldMask)
        return StatusInvalidBitFieldValue;
    BYTE bytes[4] = {};
    std::int32_t status = device.RegisterRead(address, width, bytes, width, nullptr);
    if (status != StatusOk)
        return status;
    std::uint32_t registerValue = 0;
    for (std::uint32_t i = 0; i < width; ++i)
        registerValue |= std::uint32_t{bytes[i]} << (8 * i);
    const auto mask = static_cast<std::uint32_t>(fieldMask << lowBit);
    if (direction == AccessRead) {
        *value = (registerValue & mask) >> lowBit;
        return StatusOk;
    }
    // With bits 4 to 6, a register of 0xFF and a value of 2 give 0x8F | 0x20 = 0xAF.
    registerValue = (registerValue & ~mask) | (*value << lowBit);
    for (std::uint32_t i = 0; i < width; ++i)
        bytes[i] = static_cast<BYTE>(registerValue >> (8 * i));
    return device.RegisterWrite(address, width, bytes, width, nullptr);
}

} // namespace cxaudio
