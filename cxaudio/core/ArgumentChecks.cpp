/*
 * Runs argument checks as ordered lists of conditions, where the first that holds decides the
 * status.
 */
#include "cxaudio/core/ArgumentChecks.h"

#include "cxaudio/core/StatusCode.h"

#include <cstring>

namespace cxaudio {

std::int32_t PrepareOutBuffer(void* buffer, std::uint32_t size, std::uint32_t minimum) {
    // A null buffer of size 0 gives StatusNullBuffer, because its case stands first.
    const std::int32_t failing = FirstFailing({
        {!buffer, StatusNullBuffer},
        {size == 0, StatusZeroBufferSize},
        {size < minimum, StatusBufferTooSmall},
    });
    if (failing == StatusOk)
        std::memset(buffer, 0, size);
    return failing;
}

std::int32_t FirstFailing(std::initializer_list<FailingCase> cases) {
    for (const FailingCase& failing : cases) {
        if (failing.holds)
            return failing.status;
    }
    return StatusOk;
}

} // namespace cxaudio
