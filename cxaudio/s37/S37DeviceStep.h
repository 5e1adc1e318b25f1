#pragma once

// What the write and the verify pass of ApplyPatch share: the device and memory type they
// work on, the pass's options and ignore ranges, the result record they fill and the progress
// they report.

#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "cxaudio/s37/IgnoreRanges.h"
#include "cxaudio/s37/PatchProgress.h"
#include "cxaudio/s37/S37RecordStep.h"

#include <cstdint>

namespace cxaudio {

class S37DeviceStep : public S37RecordStep {
public:
    S37DeviceStep(ICxAudioHidDev& device, std::uint32_t memoryType, std::uint32_t options,
                  const IgnoreRanges& ranges, CxTransferResult& total, PatchProgress& progress)
        : device_(device)
        , memoryType_(memoryType)
        , options_(options)
        , ranges_(ranges)
        , total_(total)
        , progress_(progress) {}

protected:
    ICxAudioHidDev& device_;
    const std::uint32_t memoryType_;
    const std::uint32_t options_;
    const IgnoreRanges& ranges_;
    CxTransferResult& total_;
    PatchProgress& progress_;
};

} // namespace cxaudio
