#pragma once

// The progress callback of a patch pass: told after each record how many bytes the pass has
// processed so far.

#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"

#include <cstdint>

namespace cxaudio {

class PatchProgress {
public:
    // `callback` may be null: the pass then runs without telling anyone.
    PatchProgress(CxProgressCallback callback, void* context);

    // Adds `bytes` and tells the callback; StatusAborted when it answers non-zero.
    std::int32_t Advance(std::uint32_t bytes, CxTransferResult& result);

private:
    CxProgressCallback callback_;
    void* context_;
    std::uint32_t processed_ = 0;
};

} // namespace cxaudio
