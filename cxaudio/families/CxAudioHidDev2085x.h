#pragma once

// The CX2085x family: a CX2077x with its own chip code register meaning, whose EEPROM takes whole
// frames once it is configured.

#include "cxaudio/families/CxAudioHidDev2077x.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev2085x : public CxAudioHidDev2077x {
public:
    CxAudioHidDev2085x(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);

    std::int32_t GetChipCode(std::int32_t* code) override;

protected:
    // For the families built on this one: they run their own start-up instead of this one's.
    CxAudioHidDev2085x(std::int32_t deviceType, std::uint32_t deviceFlags,
                       const CxHidInterface& mainInterface);

    // The start-up of this family and the CX2089x.
    void StartUp();
};

} // namespace cxaudio
