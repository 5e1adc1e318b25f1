#pragma once

#include "sim/chips/Memory.h"

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

// The I2C bus behind a Conexant chip of the CX2070x family and the device on it, if any: its
// registers are addressed by 16 bits and a transfer moves on through consecutive registers,
// wrapping at the end. The program reaches it through I2C frames (output report 6: length byte
// with two option bits, I2C address and direction, register high byte first, the data of a
// write); a read is answered with input report 7, the bytes from byte 1.
class ConexantI2cBus {
public:
    static constexpr std::uint8_t frameReportId = 6;
    static constexpr std::uint8_t answerReportId = 7;

    // The scenario's "i2c" (address, memory), or a bus without a device when there is none.
    // Throws ScenarioError naming the field and its value.
    static ConexantI2cBus fromJson(const QJsonObject& config);

    struct Outcome {
        // Empty for a frame the chip takes.
        std::string violation;
        // The answer of a read the device answered.
        std::optional<std::vector<std::uint8_t>> answer;
    };
    Outcome frame(std::span<const std::uint8_t> report, std::size_t inputReportLength);

    // {"address", "memory", "log"}: the device and what reached the bus.
    QJsonObject state() const;

private:
    std::optional<std::uint8_t> address_;
    Memory registers_;
    std::vector<std::string> log_;
};

} // namespace sim
