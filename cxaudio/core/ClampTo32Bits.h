#pragma once

// Addresses and counts are summed in 64 bits, so that nothing wraps to a small value; a result
// that does not fit 32 bits becomes the largest 32-bit value.

#include <cstdint>

namespace cxaudio {

inline std::uint32_t ClampTo32Bits(std::uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

} // namespace cxaudio
