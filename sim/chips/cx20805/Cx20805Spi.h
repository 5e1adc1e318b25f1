#pragma once

#include "sim/chips/cx20805/Cx20805Reply.h"
#include "sim/chips/cx20805/SpiFlash.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class ChipPort;
struct Cx20805Command;
struct Cx20805Settings;

// The SPI side of a CX20805's firmware: the tunnel that carries flash data through commands,
// the flash transfers, erase, write protection and the memory ID, over its SPI flash. A request
// the chip would not take is answered with an error and recorded as a violation.
class Cx20805Spi {
public:
    explicit Cx20805Spi(const Cx20805Settings& settings);

    static bool handles(std::uint16_t commandId);
    // The streamer application was reset: from now on the flash may be erased and programmed.
    void streamerReset() { streamerReset_ = true; }
    Cx20805Reply command(ChipPort& port, const Cx20805Command& command);
    // {"flash": ..., "protected": bool, "tunnelBuffer": bytes, 0 when closed}
    QJsonObject state() const;

private:
    Cx20805Reply tunnel(ChipPort& port, const Cx20805Command& command);
    Cx20805Reply writeData(ChipPort& port, const Cx20805Command& command);
    Cx20805Reply writeSetUp(ChipPort& port, const Cx20805Command& command);
    Cx20805Reply readSetUp(ChipPort& port, const Cx20805Command& command);
    Cx20805Reply readData(ChipPort& port, const Cx20805Command& command);
    Cx20805Reply erase(ChipPort& port, const Cx20805Command& command);
    Cx20805Reply protect(ChipPort& port, const Cx20805Command& command);
    // What keeps the set-up of a flash transfer (0, address, count) from being carried out, or
    // empty.
    std::string transferError(const Cx20805Command& command) const;
    static Cx20805Reply refuse(ChipPort& port, const Cx20805Command& command,
                               const std::string& why);

    const std::uint32_t largestTunnelBuffer_;
    const std::uint32_t memoryId_;
    SpiFlash flash_;
    bool protected_;
    std::uint32_t tunnelBuffer_ = 0;
    bool streamerReset_ = false;
    // Data words of a write since its last set-up.
    std::vector<std::uint8_t> written_;
    // What a read set-up fetched from the flash, whole words, and how much was handed out.
    std::vector<std::uint8_t> fetched_;
    std::size_t handedOut_ = 0;
};

} // namespace sim
