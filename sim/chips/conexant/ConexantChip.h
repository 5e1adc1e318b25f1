#pragma once

#include "sim/chips/ChipModel.h"
#include "sim/chips/Memory.h"
#include "sim/chips/conexant/ConexantEepromHandling.h"
#include "sim/chips/conexant/ConexantFamily.h"
#include "sim/chips/conexant/ConexantI2cBus.h"
#include "sim/chips/conexant/LostEepromWrites.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct ConexantFrame;

// A Conexant audio chip of one family behind a USB headset: memory types 0 to 4 reached by
// memory access frames in output reports, read answers (and, in the families that give them,
// write answers) as input reports. A CX2070x at vendor 0x0572, product 0x1410 presents itself
// like a CX20562. Its registers tell its identity; the families that have them restart through a
// register and reach a device behind their I2C bus. Its rules are in sim/README.md.
class ConexantChip : public ChipModel {
public:
    // Throws ScenarioError for a config it cannot use.
    ConexantChip(ConexantFamily family, const QJsonObject& config);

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
    // What is wrong with the frame's access to its memory type, or empty.
    std::string accessError(const ConexantFrame& frame) const;
    // Why the EEPROM does not take the frame now, or empty.
    std::string eepromRefusal(const ConexantFrame& frame, std::int64_t nowUs) const;
    void keepEepromBusy(const ConexantFrame& frame, std::int64_t nowUs);
    // Carries out a write; false when it restarted the chip, which then answers nothing.
    bool write(ChipPort& port, const ConexantFrame& frame);
    bool eepromPrepared() const;
    // Starts the RAM program of a chip that writes its EEPROM through one, once it is hooked
    // and the RAM around it prepared.
    void runRamProgramIfHooked(ChipPort& port);
    void checkPreparationWait(ChipPort& port) const;
    bool restartIfTriggered(ChipPort& port, const ConexantFrame& frame);
    void i2cFrame(ChipPort& port, std::size_t collection, std::span<const std::uint8_t> report);
    // Memory type 1's bytes that differ from what the chip was powered on with, as runs of
    // {"address", "hex"}.
    QJsonArray registersChanged() const;
    void answer(ChipPort& port, std::size_t collection, const ConexantFrame& frame) const;
    // Where byte `index` of an accepted frame lies in its memory type. An EEPROM smaller than the
    // addresses a frame can carry answers above its size as the chip's address lines wrap.
    std::size_t offsetOf(const ConexantFrame& frame, std::size_t index) const;

    ConexantFamily family_;
    bool likeCx20562_ = false;
    std::array<Memory, 5> memories_;
    const Memory poweredOnRegisters_;
    ConexantI2cBus i2c_;
    std::optional<LostEepromWrites> lostWrites_;
    std::chrono::microseconds away_;
    UsbDescription description_;
    std::uint64_t restarts_ = 0;
    ConexantEepromHandling eepromHandling_;
    // Until when, in machine time, the EEPROM takes no frame, and after what.
    std::int64_t eepromBusyUntilUs_ = 0;
    const char* eepromBusyAfter_ = "";
    // Lost with the RAM at a restart.
    bool ramProgramRunning_ = false;
    // The bytes of memory type 1 the program wrote since the chip powered on.
    std::vector<bool> ramWritten_;
    // When the program last set the EEPROM preparation bit, in machine time.
    std::optional<std::int64_t> preparationStartUs_;
    // The collection that carries the frames, numbered over all interfaces.
    std::optional<std::size_t> collection_;
};

} // namespace sim
