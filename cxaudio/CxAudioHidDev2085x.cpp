/*
 * Two constructors that hand a device type down to the CX2077x base: the public one supplies
 * DeviceType2085x, the protected one takes the type of a derived family.
 */
#include "cxaudio/CxAudioHidDev2085x.h"

#include "cxaudio/ChipFamilyTable.h"

namespace cxaudio {

CxAudioHidDev2085x::CxAudioHidDev2085x(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2085x(DeviceType2085x, deviceFlags, mainInterface) {}

CxAudioHidDev2085x::CxAudioHidDev2085x(std::int32_t deviceType, std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2077x(deviceType, deviceFlags, mainInterface) {}

} // namespace cxaudio
