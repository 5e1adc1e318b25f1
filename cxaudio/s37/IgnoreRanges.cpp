/*
 * Keeps up to ten address ranges with both ends inclusive and answers whether a span of addresses
 * overlaps one of them. Add turns a length into a last address, which Touches then compares with
 * the span's own.
 */
#include "cxaudio/s37/IgnoreRanges.h"

#include "cxaudio/core/ClampTo32Bits.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"

namespace cxaudio {
namespace {

// The last address of a range, computed wide so that it cannot wrap to a small address.
std::uint64_t lastOf(std::uint32_t first, std::uint32_t length) {
    return std::uint64_t{first} + length - 1;
}

} // namespace

bool IgnoreRanges::Add(std::uint32_t first, std::uint32_t length, std::uint32_t value) {
    // Length 0 skips lastOf, which would give the address before `first`.
    const std::uint32_t last = length ? ClampTo32Bits(lastOf(first, length)) : first;
    LogFieldChange(LogS37, "ApplyPatch::IgnoreRange", length, static_cast<std::int32_t>(first),
                   static_cast<std::int32_t>(last));
    if (length == 0)
        return true;
    if (count_ == capacity) {
        LogMessage(LogS37 | LogError, "ApplyPatch::IgnoreRange (overflow)");
        return false;
    }
    ranges_[count_++] = {first, last, value};
    return true;
}

bool IgnoreRanges::Touches(std::uint32_t first, std::uint32_t length) const {
    if (length == 0)
        return false;
    const std::uint64_t last = lastOf(first, length);
    for (std::uint32_t i = 0; i < count_; ++i) {
        // Both ends are inclusive: a kept range 100 to 103 is touched by two bytes from 103, but
        // not from 104.
        if (first <= ranges_[i].last && ranges_[i].first <= last)
            return true;
    }
    return false;
}

void IgnoreRanges::Clear() {
    count_ = 0;
}

std::uint32_t IgnoreRanges::Count() const {
    return count_;
}

} // namespace cxaudio
