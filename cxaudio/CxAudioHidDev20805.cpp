#include "cxaudio/CxAudioHidDev20805.h"

#include "cxaudio/ChipFamilyTable.h"

namespace cxaudio {

CxAudioHidDev20805::CxAudioHidDev20805(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDevice(*ChipFamilyOfType(DeviceType20805), deviceFlags, mainInterface) {}

} // namespace cxaudio
