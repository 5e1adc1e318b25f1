#pragma once

#include "sim/chips/cx20805/Cx20805CommandFault.h"
#include "sim/chips/cx20805/SpiFlash.h"

#include <QJsonObject>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace sim {

// How one simulated CX20805 is built and which faults it has (see sim/README.md).
struct Cx20805Settings {
    // How the chip answers the I2C master's probe, a configuration command without data words.
    enum class I2cMaster { Present, Refuses, Absent };
    // Space (0 or 1) and address of a memory dword.
    using DwordAddress = std::pair<std::uint32_t, std::uint32_t>;

    std::array<std::uint32_t, 4> firmwareVersion{2, 0, 0, 0};
    std::map<DwordAddress, std::uint32_t> dwords;
    I2cMaster i2cMaster = I2cMaster::Present;
    bool spiMemory = true;
    std::uint32_t memoryId = 0x1640C8;
    std::uint32_t largestTunnelBuffer = 4096;
    bool flashProtected = true;
    std::uint32_t pollsBeforeReady = 0;
    std::vector<Cx20805CommandFault> commandFaults;
    std::optional<std::uint64_t> unplugAfterCommands;
    // The flash's initial contents.
    QJsonObject flash;
    // The CX2070x on the I2C bus; empty for none.
    QJsonObject companion;

    // The flash size a memory ID stands for, if the chip knows the part.
    static std::optional<std::size_t> flashSizeOf(std::uint32_t memoryId);
    // Throws ScenarioError for a field it cannot use.
    static Cx20805Settings read(const QJsonObject& config);
    // The flash the settings describe; throws ScenarioError naming the field.
    SpiFlash makeFlash() const;
};

} // namespace sim
