/*
 * Picks the DeviceType2076x record from the chip family table and builds the common device base on
 * it.
 */
#include "cxaudio/CxAudioHidDev2076x.h"

#include "cxaudio/ChipFamilyTable.h"

namespace cxaudio {

CxAudioHidDev2076x::CxAudioHidDev2076x(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDevice(*ChipFamilyOfType(DeviceType2076x), deviceFlags, mainInterface) {}

} // namespace cxaudio
