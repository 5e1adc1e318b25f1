#pragma once

// The CX2089x family: a CX2085x with longer reports and its own chip code register meaning.

#include "cxaudio/families/CxAudioHidDev2085x.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev2089x : public CxAudioHidDev2085x {
public:
    CxAudioHidDev2089x(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);

    std::int32_t GetChipCode(std::int32_t* code) override;
};

} // namespace cxaudio
