#pragma once

#include <cstdint>

namespace cxaudio {

// The version of the patch the chip runs: three numbers, most significant first; the fourth is
// always 0.
struct CxPatchVersion {
    std::uint32_t numbers[4] = {};
};

} // namespace cxaudio
