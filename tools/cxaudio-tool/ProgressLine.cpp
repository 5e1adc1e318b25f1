/*
 * Prints progress from the device's callback onto one console line.
 */
#include "tools/cxaudio-tool/ProgressLine.h"

#include <cstdio>

ProgressLine::ProgressLine(const char* label)
    : label_(label) {}

ProgressLine::~ProgressLine() {
    // Without a report there is no line to end.
    if (shown_)
        std::printf("\n");
}

void ProgressLine::Attach(cxaudio::ICxAudioHidDev& device) {
    device.SetProgressCallback(this, &ProgressLine::Report);
}

int ProgressLine::Report(void* context, std::uint32_t processed, cxaudio::CxTransferResult*) {
    auto* line = static_cast<ProgressLine*>(context);
    line->shown_ = true;
    // "\r" goes back to the line's start; without a newline, the output needs the flush.
    std::printf("\r%s: %u bytes", line->label_, processed);
    std::fflush(stdout);
    return 0;
}
