/*
 * Passes DeviceType2089x to the CX2085x constructor, which hands it on to its own base.
 */
#include "cxaudio/CxAudioHidDev2089x.h"

#include "cxaudio/ChipFamilyTable.h"

namespace cxaudio {

CxAudioHidDev2089x::CxAudioHidDev2089x(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2085x(DeviceType2089x, deviceFlags, mainInterface) {}

} // namespace cxaudio
