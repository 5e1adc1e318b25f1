#pragma once

// The caller's callbacks on a device: progress of a patch and of each memory transfer, with the
// one context both are called with.

#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"

#include <cstdint>

namespace cxaudio {

class DeviceCallbacks {
public:
    // Each returns the previous function; a null context keeps the stored one.
    CxProgressCallback SetProgress(void* context, CxProgressCallback function);
    CxTransferCallback SetTransfer(void* context, CxTransferCallback function);

    // Tells the progress callback, when one is installed, how far a patch has come; non-zero
    // asks the patch to stop.
    int ReportProgress(std::uint32_t processed, CxTransferResult* result) const;
    // Tells the transfer callback, when one is installed, what a transfer moved so far; non-zero
    // asks the transfer to stop.
    int ReportTransfer(CxTransferResult& record) const;

    void* Context() const { return context_; }
    CxProgressCallback Progress() const { return progress_; }

private:
    void* context_ = nullptr;
    CxProgressCallback progress_ = nullptr;
    CxTransferCallback transfer_ = nullptr;
};

} // namespace cxaudio
