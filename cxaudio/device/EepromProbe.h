#pragma once

// Finds out whether a chip has an EEPROM, whether it is valid, its size and storage area, and
// whether the chip runs a patch: the families' start-ups run it. A blank EEPROM gets one test
// byte written and put back.

#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/chip/CxMemoryLayout.h"
#include "cxaudio/device/EepromState.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"

#include <cstdint>

namespace cxaudio {

class EepromProbe {
public:
    // `eepromLayout` is the device's layout of its EEPROM memory type, which the probe narrows
    // to single bytes for a chip that does not know the EEPROM's size.
    EepromProbe(ICxAudioHidDev& device, std::int32_t deviceType, ChipParameters& parameters,
                EepromState& eeprom, CxMemoryLayout& eepromLayout);

    std::int32_t Run();

private:
    // Writes a byte to a blank EEPROM and reads it back.
    std::int32_t TestWrites();
    // From the EEPROM's magic byte and size code.
    std::int32_t Classify();
    std::int32_t FindStorageArea();
    // A chip that holds another size code than the EEPROM gets single-byte EEPROM reports.
    std::int32_t MatchPayloadToChip();
    std::int32_t NotePatchVersionPresence();

    ICxAudioHidDev& device_;
    std::int32_t deviceType_;
    ChipParameters& parameters_;
    EepromState& eeprom_;
    CxMemoryLayout& eepromLayout_;
};

} // namespace cxaudio
