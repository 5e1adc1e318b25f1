/*
 * Keeps two callbacks that share one context, so installing either with a non-null context also
 * changes what the other is called with. A report without an installed callback returns 0, the
 * answer that lets the work go on.
 */
#include "cxaudio/device/DeviceCallbacks.h"

namespace cxaudio {

CxProgressCallback DeviceCallbacks::SetProgress(void* context, CxProgressCallback function) {
    if (context)
        context_ = context;
    const CxProgressCallback previous = progress_;
    progress_ = function;
    return previous;
}

CxTransferCallback DeviceCallbacks::SetTransfer(void* context, CxTransferCallback function) {
    if (context)
        context_ = context;
    const CxTransferCallback previous = transfer_;
    transfer_ = function;
    return previous;
}

int DeviceCallbacks::ReportProgress(std::uint32_t processed, CxTransferResult* result) const {
    return progress_ ? progress_(context_, processed, result) : 0;
}

int DeviceCallbacks::ReportTransfer(CxTransferResult& record) const {
    return transfer_ ? transfer_(context_, record.transferredCount, &record) : 0;
}

} // namespace cxaudio
