/*
 * Says yes when the pass protects its ignore ranges, there are some, and the record touches one;
 * the cheap tests come before the range lookup.
 */
#include "cxaudio/s37/ShouldSplitRecord.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/s37/ApplyPatch.h"

namespace cxaudio {

bool ShouldSplitRecord(std::uint32_t options, const IgnoreRanges& ranges, const S37Record& record) {
    if (!(options & PatchProtectIgnoreRanges) || ranges.Count() == 0 ||
        !ranges.Touches(record.address, record.dataLength))
        return false;
    LogValue(LogS37, "ApplyPatch(should split)", static_cast<std::int32_t>(record.address));
    return true;
}

} // namespace cxaudio
