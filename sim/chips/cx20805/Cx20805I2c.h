#pragma once

#include "sim/chips/cx20805/Cx2070xCompanion.h"
#include "sim/chips/cx20805/Cx20805Reply.h"
#include "sim/chips/cx20805/Cx20805Settings.h"

#include <QJsonObject>

#include <array>
#include <cstdint>
#include <optional>

namespace sim {

class ChipPort;
struct Cx20805Command;

// The I2C master of a CX20805's firmware: two channels, one configured for reads and one for
// writes of single bytes at 8- to 24-bit registers, and the companion chip on its bus, if any.
// A request the firmware would not take is answered with an error and recorded as a violation.
class Cx20805I2c {
public:
    // No device acknowledged the transfer's bus address.
    static constexpr std::int16_t noAcknowledge = -1100;

    explicit Cx20805I2c(const Cx20805Settings& settings);

    static bool handles(std::uint16_t commandId);
    Cx20805Reply command(ChipPort& port, const Cx20805Command& command);
    // {"companion": ...} when there is one.
    QJsonObject state() const;

private:
    enum class Direction { Read, Write };
    struct Channel {
        Direction direction = Direction::Read;
        std::uint32_t busAddress = 0;
        std::uint32_t registerBytes = 0;
        // The transfer set up since the last one was carried out.
        std::optional<std::uint32_t> registerAddress;
        std::uint8_t data = 0;
        // The byte the last read fetched, until it is handed out.
        std::optional<std::uint8_t> fetched;
    };

    Cx20805Reply configure(ChipPort& port, const Cx20805Command& command);
    Cx20805Reply setUp(ChipPort& port, const Cx20805Command& command);
    Cx20805Reply transfer(ChipPort& port, const Cx20805Command& command);
    Cx20805Reply fetch(ChipPort& port, const Cx20805Command& command);
    // The configured channel the command's first data word names, or null after a violation.
    Channel* configuredChannel(ChipPort& port, const Cx20805Command& command);

    const Cx20805Settings::I2cMaster presence_;
    std::array<std::optional<Channel>, 2> channels_;
    std::optional<Cx2070xCompanion> companion_;
};

} // namespace sim
