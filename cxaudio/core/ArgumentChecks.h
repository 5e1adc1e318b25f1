#pragma once

// The checks that operations make on their arguments before they touch the chip.

#include <cstdint>
#include <initializer_list>

namespace cxaudio {

// A buffer that receives an out value: 17 when null, 18 for size 0, 19 below `minimum`;
// otherwise it is cleared and the result is 0.
std::int32_t PrepareOutBuffer(void* buffer, std::uint32_t size, std::uint32_t minimum);

// One condition that makes an operation fail, with the status it fails with.
struct FailingCase {
    bool holds;
    std::int32_t status;
};

// The status of the first case that holds, in the order given, or 0.
std::int32_t FirstFailing(std::initializer_list<FailingCase> cases);

} // namespace cxaudio
