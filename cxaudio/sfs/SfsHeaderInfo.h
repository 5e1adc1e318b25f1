#pragma once

// What the header block of an SFS file system says about its layout. Two layouts put the same
// fields at different offsets: Reno and the older Hudson.

#include "cxaudio/sfs/SfsFormat.h"

#include <cstddef>
#include <cstdint>

namespace cxaudio {

enum SfsLayoutKind : std::uint32_t {
    SfsLayoutReno = 0,
    SfsLayoutHudson = 1,
};

struct SfsHeaderInfo {
    // Layout word indices that name the bootloader blocks, in both layouts.
    static constexpr std::size_t uartBootloaderWord = 2;
    static constexpr std::size_t i2cBootloaderWord = 3;

    std::uint32_t version = 0;
    std::uint32_t layoutKind = SfsLayoutReno;
    std::uint32_t reno = 0;
    // Reno: the eight words at offsets 12 to 27. Hudson: the words at 12, 10, 24 and 26.
    std::uint16_t layoutWords[8] = {};
};

static_assert(sizeof(SfsHeaderInfo) == 28);
static_assert(offsetof(SfsHeaderInfo, reno) == 8);
static_assert(offsetof(SfsHeaderInfo, layoutWords) == 12);

// Reads the layout from the first sfsHeaderSize bytes of a header block: StatusOk, 48 when they
// are no header of either layout, 12 for a null argument. Reno wins when both would fit.
std::int32_t DetectSfsLayout(const std::uint8_t* header, SfsHeaderInfo* info);

} // namespace cxaudio
