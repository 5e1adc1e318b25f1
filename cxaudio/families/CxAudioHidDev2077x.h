#pragma once

// The CX2077x family: a CX2070x whose chip version and EEPROM payload follow its firmware version.

#include "cxaudio/families/CxAudioHidDev2070x.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev2077x : public CxAudioHidDev2070x {
public:
    CxAudioHidDev2077x(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);

    std::int32_t GetChipVersion(BYTE* version) override;
    std::int32_t GetChipCode(std::int32_t* code) override;

protected:
    // The EEPROM payload per report of a chip that handles whole EEPROM frames.
    static constexpr std::uint8_t fullEepromPayload = 32;

    // For the families built on this one: they run their own start-up instead of this one's.
    CxAudioHidDev2077x(std::int32_t deviceType, std::uint32_t deviceFlags,
                       const CxHidInterface& mainInterface);

    const char* ChipCodeSuffix() const override;

private:
    // Told by the firmware version; Unknown also when it cannot be read.
    enum class Revision { Unknown, A1, B0 };

    std::int32_t ReadRevision(Revision& revision);
    void StartUp();
    // An A1 handles whole EEPROM frames once a patch runs that its EEPROM carries.
    bool RunsEepromPatch();
};

} // namespace cxaudio
