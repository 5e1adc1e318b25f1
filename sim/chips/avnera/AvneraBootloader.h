#pragma once

#include "sim/chips/Memory.h"
#include "sim/chips/avnera/AvneraChipSettings.h"
#include "sim/chips/avnera/AvneraDownload.h"
#include "sim/chips/avnera/AvneraFrame.h"
#include "sim/chips/avnera/AvneraPace.h"
#include "sim/chips/avnera/AvneraParameterBlock.h"
#include "sim/chips/avnera/AvneraSetupCheck.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

class ChipPort;

// One session of an Avnera chip's bootloader, from its arrival on the bus to its reset: RAM
// with the ID registers, the parameter block and the download buffer, the pending read, and
// the programming of the non-volatile memory it is lent. Every request that it handles returns
// false (the chip stalls it) when the request cannot be carried out; what a real bootloader
// would carry out although the program got it wrong is done and recorded as a violation too.
class AvneraBootloader {
public:
    // `settings`, `nonVolatile` and `log` outlive the session.
    AvneraBootloader(const AvneraChipSettings& settings, Memory& nonVolatile,
                     std::vector<std::string>& log);

    // False when the settings refuse `request`, or, with a violation recorded, while a commit
    // or erase is still running. Records a request that comes too soon after a commit or erase.
    bool accepts(ChipPort& port, AvneraRequest request) const;
    // A bootloader message (not a short command).
    bool message(ChipPort& port, const AvneraFrame& frame);
    bool packet(ChipPort& port, std::span<const std::uint8_t> report);
    // Fills a command report read back (report ID first) with the read response.
    bool respond(ChipPort& port, std::span<std::uint8_t> report);

private:
    struct Layout {
        std::uint16_t parameterBlock;
        std::uint16_t downloadBuffer;
    };
    struct PendingRead {
        std::uint16_t address;
        std::uint8_t value;
        std::int64_t requestedUs;
    };

    static std::optional<Layout> layoutOf(std::uint8_t chipId, std::uint8_t revision);
    static std::optional<AvneraRequest> requestOf(std::uint8_t opcode);

    bool readRequest(ChipPort& port, std::span<const std::uint8_t> arguments);
    bool writeMemory(ChipPort& port, std::span<const std::uint8_t> arguments);
    bool commit(ChipPort& port);
    bool erase(ChipPort& port);
    // Records a violation when `operation` comes before both ID registers were read.
    void checkIdentified(ChipPort& port, const std::string& operation) const;
    std::optional<AvneraParameterBlock> parameterBlock(ChipPort& port,
                                                       const std::string& operation) const;
    bool commitRangesFit(ChipPort& port, const AvneraParameterBlock& block) const;
    void checkDownloaded(ChipPort& port, const AvneraParameterBlock& block) const;
    void program(ChipPort& port, const AvneraParameterBlock& block);
    void busyFor(ChipPort& port, std::int64_t us, std::string operation);

    const AvneraChipSettings& settings_;
    const std::optional<Layout> layout_;
    Memory ram_;
    Memory& nonVolatile_;
    std::vector<std::string>& log_;
    AvneraDownload download_;
    AvneraPace pace_;
    AvneraSetupCheck setup_;
    std::optional<PendingRead> pending_;
    bool chipIdRead_ = false;
    bool revisionRead_ = false;
    std::int64_t busyUntilUs_ = 0;
    std::string busyWith_;
};

} // namespace sim
