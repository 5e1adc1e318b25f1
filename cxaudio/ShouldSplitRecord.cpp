/*
 * Checks the option bit and the range count first, so the ranges are searched only in a protected
 * pass that has some; a hit logs the record's address.
 */
#include "cxaudio/ShouldSplitRecord.h"

#include "cxaudio/ApplyPatch.h"
#include "cxaudio/FormattedLog.h"
#include "cxaudio/Log.h"

namespace cxaudio {

bool ShouldSplitRecord(std::uint32_t options, const IgnoreRanges& ranges, const S37Record& record) {
    if (!(options & PatchProtectIgnoreRanges) || ranges.Count() == 0 ||
        !ranges.Touches(record.address, record.dataLength))
        return false;
    LogValue(LogS37, "ApplyPatch(should split)", static_cast<std::int32_t>(record.address));
    return true;
}

} // namespace cxaudio
