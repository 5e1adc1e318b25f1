#include "cxaudio/CxAudioHidDev20562.h"

#include "cxaudio/ChipFamilyTable.h"

namespace cxaudio {

CxAudioHidDev20562::CxAudioHidDev20562(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDevice(*ChipFamilyOfType(DeviceType20562), deviceFlags, mainInterface) {}

} // namespace cxaudio
