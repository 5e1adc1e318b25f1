/*
 * Chooses among three ways to run ApplyPatch from the option bits. With neither PatchWrite nor
 * PatchVerify set, the caller's result goes straight to ApplyPatch and no step is passed.
 * Otherwise a step object is given a local total, which is copied out to the caller at the end.
 */
#include "cxaudio/device/PatchPass.h"

#include "cxaudio/core/DeclaredRecord.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "cxaudio/s37/PatchProgress.h"
#include "cxaudio/s37/PatchState.h"
#include "cxaudio/s37/S37VerifyStep.h"
#include "cxaudio/s37/S37WriteStep.h"

namespace cxaudio {

std::int32_t RunPatchPass(ICxAudioHidDev& device, const DeviceCallbacks& callbacks,
                          std::uint32_t memoryType, std::uint32_t options, const WCHAR* path,
                          const char* const* lines, std::uint32_t lineCount, void* result) {
    if (!(options & (PatchWrite | PatchVerify)))
        return ApplyPatch(memoryType, options, path, lines, lineCount, result, nullptr);
    CxTransferResult total;
    PatchProgress progress(callbacks.Progress(), callbacks.Context());
    const IgnoreRanges& ranges = ProcessPatchState().ignoreRanges;
    std::int32_t status = StatusOk;
    // PatchWrite wins when both bits are set: only the write step is built.
    if (options & PatchWrite) {
        S37WriteStep step(device, memoryType, options, ranges, total, progress);
        status = ApplyPatch(memoryType, options, path, lines, lineCount, nullptr, &step);
    } else {
        S37VerifyStep step(device, memoryType, options, ranges, total, progress);
        status = ApplyPatch(memoryType, options, path, lines, lineCount, nullptr, &step);
    }
    // Done whatever the status, so a pass that failed part way still hands back what total holds
    // by then.
    CopyToDeclaredSize(total, result);
    return status;
}

} // namespace cxaudio
