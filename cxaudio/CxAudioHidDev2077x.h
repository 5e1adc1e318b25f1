#pragma once

// The CX2077x family: a CX2070x whose chip version and EEPROM payload follow its firmware version.

#include "cxaudio/CxAudioHidDev2070x.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev2077x : public CxAudioHidDev2070x {
public:
    CxAudioHidDev2077x(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);

protected:
    // For the families built on this one: they run their own start-up instead of this one's.
    CxAudioHidDev2077x(std::int32_t deviceType, std::uint32_t deviceFlags,
                       const CxHidInterface& mainInterface);
};

} // namespace cxaudio
