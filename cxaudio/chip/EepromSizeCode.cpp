#include "cxaudio/chip/EepromSizeCode.h"

namespace cxaudio {
namespace {

// 2^31 bytes, code 23, does not fit the size's signed 32 bits.
constexpr std::uint32_t largestCode = 22;
constexpr std::uint32_t codeZeroSize = 256;

} // namespace

std::int32_t EepromSizeFromCode(std::uint32_t code) {
    if (code > largestCode)
        return 0;
    return static_cast<std::int32_t>(codeZeroSize << code);
}

std::uint8_t EepromSizeCodeOf(std::int32_t size) {
    std::uint8_t code = 0;
    while (code < largestCode && (std::int64_t{codeZeroSize} << (code + 1)) <= size)
        ++code;
    return code;
}

} // namespace cxaudio
