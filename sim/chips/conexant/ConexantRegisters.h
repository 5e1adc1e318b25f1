#pragma once

#include <cstdint>
#include <optional>

namespace sim {

// The registers (memory type 1) where a Conexant chip of one family keeps what a program reads to
// identify it and to drive it; absent where the family has no such register.
struct ConexantRegisters {
    // A write that leaves `value` in the bits `mask` of the byte at `address` restarts the chip.
    struct RestartTrigger {
        std::uint32_t address = 0;
        std::uint8_t mask = 0;
        std::uint8_t value = 0;
    };

    std::optional<std::uint32_t> chipVersion;
    std::optional<std::uint32_t> chipCode;
    // Bit 0 tells the CX20763 from the CX20762.
    std::optional<std::uint32_t> chipVariant;
    // 16 bytes; the program shows bytes 1, 0, 3, 2 as the version.
    std::optional<std::uint32_t> firmwareVersion;
    std::optional<std::uint32_t> eepromSizeCode;
    // 3 bytes.
    std::uint32_t patchVersion = 0;
    // Where an A1 (firmware 00.07.00.00 up to 00.15.00.00) keeps its patch version instead.
    std::optional<std::uint32_t> a1PatchVersion;
    // Bit 7 set prepares the EEPROM for writing, which takes the chip preparationMs.
    std::optional<std::uint32_t> eepromPreparation;
    std::optional<RestartTrigger> restart;
    // When an EEPROM write frame may carry more than a byte: the chip must know its EEPROM's size
    // (its size code register agrees with the EEPROM's header) to write a page, and some chips
    // write pages only as a B0 or as an A1 that runs a patch from its EEPROM. An older chip
    // (version register below 3) has no size code register and always writes pages.
    enum class EepromPageWrites { always, whenSizeKnown, whenSizeKnownOnB0OrPatchedA1 };
    EepromPageWrites eepromPageWrites = EepromPageWrites::always;
    // The program must leave the EEPROM its busy time after each frame unless the EEPROM holds a
    // current layout, with which the firmware paces it by itself.
    bool eepromPacing = false;
    // The EEPROM takes writes only while the chip runs its RAM program (Cx20562RamProgram).
    bool eepromThroughRamProgram = false;
    // Output report 6 reaches a device behind the chip's I2C bus, input report 7 answers.
    bool i2cBus = false;

    static constexpr std::uint8_t preparationBit = 0x80;
    static constexpr std::uint32_t preparationMs = 10;
};

} // namespace sim
