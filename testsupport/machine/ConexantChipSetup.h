#pragma once

#include "testsupport/machine/MemorySetup.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

// A simulated Conexant chip as a scenario gives it (sim/README.md): its family, memories, what
// its registers tell about it, its EEPROM and the device behind its I2C bus. Absent fields take
// the chip's defaults.
struct ConexantChipSetup {
    struct I2cDevice {
        std::uint8_t address = 0;
        MemorySetup memory;
    };

    std::string kind = "cx2070x";
    // By memory type 0 to 4.
    std::map<int, MemorySetup> memories;
    std::optional<std::uint8_t> chipVersion;
    std::optional<std::uint8_t> chipCode;
    std::optional<std::uint8_t> chipVariant;
    // As the program shows them: "00.15.00.00", "01-02-03".
    std::optional<std::string> firmwareVersion;
    std::optional<std::string> patchVersion;
    std::optional<std::uint8_t> eepromSizeCode;
    std::optional<std::uint8_t> reportedEepromSizeCode;
    std::optional<std::uint8_t> eepromMagic;
    std::optional<std::uint8_t> eepromHeaderSizeCode;
    std::optional<std::uint32_t> awayMs;
    std::optional<I2cDevice> i2c;
};

} // namespace testsupport
