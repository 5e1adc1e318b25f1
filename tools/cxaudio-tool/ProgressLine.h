#pragma once

#include "cxaudio/interfaces/ICxAudioHidDev.h"

#include <cstdint>

// One console line that shows how many bytes a patch has processed, rewritten in place as the
// library reports them, and ended when the patch is over.
class ProgressLine {
public:
    explicit ProgressLine(const char* label);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Makes the device report to this line; the line must outlive the device's patch.
    void Attach(cxaudio::ICxAudioHidDev& device);

private:
    static int Report(void* context, std::uint32_t processed, cxaudio::CxTransferResult* result);

    const char* label_;
    bool shown_ = false;
};
