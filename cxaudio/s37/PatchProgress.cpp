/*
 * Adds up the processed bytes over a pass, clamped to 32 bits rather than wrapping, and turns the
 * callback's answer into a status.
 */
#include "cxaudio/s37/PatchProgress.h"

#include "cxaudio/core/ClampTo32Bits.h"
#include "cxaudio/core/StatusCode.h"

namespace cxaudio {

PatchProgress::PatchProgress(CxProgressCallback callback, void* context)
    : callback_(callback)
    , context_(context) {}

std::int32_t PatchProgress::Advance(std::uint32_t bytes, CxTransferResult& result) {
    processed_ = ClampTo32Bits(std::uint64_t{processed_} + bytes);
    if (callback_ && callback_(context_, processed_, &result) != 0)
        return StatusAborted;
    return StatusOk;
}

} // namespace cxaudio
