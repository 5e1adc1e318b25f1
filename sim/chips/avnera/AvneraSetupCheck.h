#pragma once

#include "sim/chips/Memory.h"
#include "sim/chips/avnera/AvneraParameterBlock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

class ChipPort;

// What the program must have set up before the bootloader programs the memory, checked when it
// matters: the PINMUX for the chip and the memory type at the first commit or erase, and, from
// the commit of flash address 0 on (where the image header comes by), a parameter block whose
// page size, memory flags and sector size are those the header gives. Departures are recorded as
// violations; the operation goes ahead.
class AvneraSetupCheck {
public:
    explicit AvneraSetupCheck(std::uint8_t chipId);

    // Before a commit or an erase is carried out; `ram` holds the PINMUX registers and the bytes
    // a commit takes.
    void commit(ChipPort& port, const Memory& ram, const AvneraParameterBlock& block);
    void erase(ChipPort& port, const Memory& ram, const AvneraParameterBlock& block);

private:
    void check(ChipPort& port, const Memory& ram, const AvneraParameterBlock& block,
               const std::string& operation);
    void checkPinmux(ChipPort& port, const Memory& ram, std::uint8_t memoryType,
                     const std::string& operation) const;
    void checkGeometry(ChipPort& port, const AvneraParameterBlock& block,
                       const std::string& operation) const;

    const std::uint8_t chipId_;
    bool pinmuxChecked_ = false;
    std::optional<std::array<std::uint8_t, 2>> header_;
};

} // namespace sim
