/*
 * Maps pass-relative byte counts onto one running position.
 */
#include "conexant/PassProgress.h"

#include <algorithm>

namespace conexant {

PassProgress::PassProgress(std::uint32_t totalBytes)
    : total(totalBytes) {}

int PassProgress::percentAfter(std::uint32_t reportedBytes) {
    // With a total of 200, reports of 50, 100, 50, 100 give 25, 50, 75, 100 percent: the drop sets
    // passOffset to 100.
    if (reportedBytes < lastPosition && !inLaterPass) {
        inLaterPass = true;
        passOffset = position;
    }
    position = inLaterPass ? passOffset + reportedBytes : reportedBytes;
    lastPosition = position;
    if (total == 0)
        return 0;
    return static_cast<int>(std::min<std::uint64_t>(position * 100 / total, 100));
}

} // namespace conexant
