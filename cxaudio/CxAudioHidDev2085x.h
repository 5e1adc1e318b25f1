#pragma once

// The CX2085x family: a CX2077x with its own chip code register meaning.

#include "cxaudio/CxAudioHidDev2077x.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev2085x : public CxAudioHidDev2077x {
public:
    CxAudioHidDev2085x(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);

protected:
    // For the families built on this one: they run their own start-up instead of this one's.
    CxAudioHidDev2085x(std::int32_t deviceType, std::uint32_t deviceFlags,
                       const CxHidInterface& mainInterface);
};

} // namespace cxaudio
