#pragma once

#include "sim/chips/ChipModel.h"
#include "sim/chips/avnera/AvneraBootloader.h"
#include "sim/chips/avnera/AvneraChipSettings.h"

#include <QJsonArray>

#include <optional>
#include <string>
#include <vector>

namespace sim {

// An Avnera AV6x01 (chip ID 12) or AV6x02 (13) behind a USB headset: in normal mode the
// product's device, which the exit command sends into the bootloader; in the bootloader the
// device 0x170D:0x0100 (host) or 0x0101 (client), programmed through feature reports until
// the reset command brings the product back. Its rules are in sim/README.md.
class AvneraChip : public ChipModel {
public:
    static constexpr const char* kind = "avnera";

    explicit AvneraChip(const QJsonObject& config);

    UsbDescription attach(UsbDescription described) override;
    void outputReport(ChipPort& port, std::size_t collection,
                      std::span<const std::uint8_t> report) override;
    bool setFeature(ChipPort& port, std::size_t collection,
                    std::span<const std::uint8_t> report) override;
    bool getFeature(ChipPort& port, std::size_t collection,
                    std::span<std::uint8_t> report) override;
    bool getInputReport(ChipPort& port, std::size_t collection,
                        std::span<std::uint8_t> report) override;
    QJsonObject state() const override;

private:
    bool normalCommand(ChipPort& port, std::span<const std::uint8_t> report);
    bool bootloaderCommand(ChipPort& port, std::span<const std::uint8_t> report);
    bool dataPacket(ChipPort& port, std::span<const std::uint8_t> report);
    // Leaves the bus and comes back in the other mode.
    void switchMode(ChipPort& port, const std::string& command);

    const AvneraChipSettings settings_;
    const UsbDescription bootloaderDescription_;
    UsbDescription normalDescription_;
    Memory nonVolatile_;
    std::vector<std::string> log_;
    // The memory's SHA-1 at each reset, so that every session's result can be checked, not only
    // the last one's.
    QJsonArray memoryDigestsAtReset_;
    std::optional<AvneraBootloader> bootloader_;
    std::uint64_t packets_ = 0;
};

} // namespace sim
