#pragma once

// The CX2089x family: a CX2085x with longer reports.

#include "cxaudio/CxAudioHidDev2085x.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev2089x : public CxAudioHidDev2085x {
public:
    CxAudioHidDev2089x(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);
};

} // namespace cxaudio
