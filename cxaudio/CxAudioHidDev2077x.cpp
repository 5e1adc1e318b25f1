/*
 * Two constructors that hand a device type down to the CX2070x base: the public one supplies
 * DeviceType2077x, the protected one takes the type of a derived family.
 */
#include "cxaudio/CxAudioHidDev2077x.h"

#include "cxaudio/ChipFamilyTable.h"

namespace cxaudio {

CxAudioHidDev2077x::CxAudioHidDev2077x(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2077x(DeviceType2077x, deviceFlags, mainInterface) {}

CxAudioHidDev2077x::CxAudioHidDev2077x(std::int32_t deviceType, std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2070x(deviceType, deviceFlags, mainInterface) {}

} // namespace cxaudio
