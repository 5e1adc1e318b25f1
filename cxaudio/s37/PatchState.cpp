/*
 * Holds one patch state, created at the first ProcessPatchState call, which the free functions
 * share with its other callers; Clear empties image and ranges together.
 */
#include "cxaudio/s37/PatchState.h"

namespace cxaudio {

void PatchState::Clear() {
    image.Clear();
    ignoreRanges.Clear();
}

PatchState& ProcessPatchState() {
    static PatchState state;
    return state;
}

bool AddIgnoreRange(std::uint32_t first, std::uint32_t length, std::uint32_t value) {
    return ProcessPatchState().ignoreRanges.Add(first, length, value);
}

bool TouchesIgnoreRange(std::uint32_t first, std::uint32_t length) {
    return ProcessPatchState().ignoreRanges.Touches(first, length);
}

} // namespace cxaudio
