#pragma once

#include "sim/chips/ChipModel.h"
#include "sim/chips/cx20805/Cx20805Command.h"
#include "sim/chips/cx20805/Cx20805I2c.h"
#include "sim/chips/cx20805/Cx20805Reply.h"
#include "sim/chips/cx20805/Cx20805Settings.h"
#include "sim/chips/cx20805/Cx20805Spi.h"

#include <optional>

namespace sim {

// A CX20805 behind a USB headset: its firmware takes 60-byte commands in output reports with
// ID 1 and leaves each reply to be fetched as input report 1 over the control pipe, with the
// ready bit set once it is done. Behind it an SPI flash (Cx20805Spi) and an I2C bus with an
// optional companion chip (Cx20805I2c). Its rules are in
// sim/README.md.
class Cx20805Chip : public ChipModel {
public:
    static constexpr const char* kind = "cx20805";

    // Throws ScenarioError for a config it cannot use.
    explicit Cx20805Chip(const QJsonObject& config);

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
    // The command's reply as a fault of the scenario changes it; nullopt: no reply ever.
    std::optional<Cx20805Reply> answer(ChipPort& port, const Cx20805Command& command);
    Cx20805Reply carryOut(ChipPort& port, const Cx20805Command& command);
    Cx20805Reply readDword(ChipPort& port, const Cx20805Command& command) const;
    Cx20805Reply writeDword(ChipPort& port, const Cx20805Command& command);
    // The fault that hits this command, if any; it is counted down.
    std::optional<Cx20805CommandFault> takeFault(std::uint16_t commandId);
    bool onCommandCollection(ChipPort& port, std::size_t collection, const char* what) const;

    // A command and its reply, waiting to be fetched.
    struct Pending {
        Cx20805Command command;
        std::optional<Cx20805Reply> reply;
        std::uint32_t pollsLeft = 0;
    };

    Cx20805Settings settings_;
    Cx20805Spi spi_;
    Cx20805I2c i2c_;
    std::optional<Pending> pending_;
    std::optional<std::size_t> collection_;
    std::uint64_t commands_ = 0;
    std::uint64_t streamerResets_ = 0;
};

} // namespace sim
