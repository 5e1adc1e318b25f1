/*
 * Compares what the program left in RAM with what the chip and the image call for, on each commit
 * and erase. `commit` may first pick up the image header; both operations then go through `check`,
 * which looks at the PINMUX once and at the geometry whenever a header is known. The header and
 * the PINMUX flag are kept between operations, so the order of commits and erases decides what is
 * compared.
 */
#include "sim/chips/avnera/AvneraSetupCheck.h"

#include "sim/chips/ChipPort.h"
#include "sim/chips/HexNumber.h"

namespace sim {
namespace {

constexpr std::uint16_t pinmuxRegisters = 0xF0E1;
constexpr std::uint8_t sectoredMemory = 1;

// What 0xF0E1 and 0xF0E2 hold once the PINMUX is set for the memory; a register the setting
// leaves alone keeps its 0.
std::array<std::uint8_t, 2> pinmuxFor(std::uint8_t chipId, std::uint8_t memoryType) {
    if (memoryType == sectoredMemory)
        return {0x50, 0x05};
    return chipId == 12 ? std::array<std::uint8_t, 2>{0x00, 0x0A}
                        : std::array<std::uint8_t, 2>{0xA0, 0x00};
}

struct Geometry {
    std::uint32_t pageSize;
    std::uint8_t memoryFlags;
    std::uint32_t sectorSize;
};

// `base` shifted left by (code - 1); a code of 0 gives 0.
std::uint32_t sizeFromCode(std::uint32_t base, unsigned code) {
    // The shift is done in 32 bits: base 4 with code 7 gives 4 << 6 = 256, and with code 15 it
    // gives 65536.
    return code == 0 ? 0 : base << (code - 1);
}

// Byte 0: size code (bits 0-3), page code (bits 4-7); byte 1: sector code (bits 0-3), memory
// flags (bits 4-5, kept in place).
Geometry geometryOf(const std::array<std::uint8_t, 2>& header, std::uint8_t memoryType) {
    // Header 75 2A, for example, has page code 7, memory flags 0x20 and sector code 10. Sectored
    // memory gets pages of 256 bytes and sectors of 128 << 9 = 65536; other memory gets the same
    // pages and sector size 0.
    const unsigned pageCode = header[0] >> 4;
    const auto memoryFlags = static_cast<std::uint8_t>(header[1] & 0x30);
    // Only three bits of the page code count here, so code 8 gives a page size of 0.
    if (memoryType != sectoredMemory)
        return {sizeFromCode(4, pageCode & 0x07), memoryFlags, 0};
    // Page code 0 means single-byte pages for sectored memory, where `sizeFromCode` alone would
    // give 0.
    return {pageCode == 0 ? 1 : sizeFromCode(4, pageCode), memoryFlags,
            sizeFromCode(128, header[1] & 0x0Fu)};
}

} // namespace

AvneraSetupCheck::AvneraSetupCheck(std::uint8_t chipId)
    : chipId_(chipId) {}

void AvneraSetupCheck::commit(ChipPort& port, const Memory& ram,
                              const AvneraParameterBlock& block) {
    std::array<std::uint8_t, 2> header{};
    // Taken before the check, so the commit that brings the header is already measured against it.
    // A commit elsewhere, one shorter than the header or a failed read leaves the earlier header
    // in place. Erases never come here, as their `length` counts sectors.
    if (block.flashAddress == 0 && block.length >= header.size() &&
        ram.read(block.ramAddress, header))
        header_ = header;
    check(port, ram, block, "commit");
}

void AvneraSetupCheck::erase(ChipPort& port, const Memory& ram, const AvneraParameterBlock& block) {
    check(port, ram, block, "erase");
}

void AvneraSetupCheck::check(ChipPort& port, const Memory& ram, const AvneraParameterBlock& block,
                             const std::string& operation) {
    if (!pinmuxChecked_)
        checkPinmux(port, ram, block.memoryType, operation);
    // Set whatever the outcome, so a wrong PINMUX is reported once and not again at each later
    // operation.
    pinmuxChecked_ = true;
    if (header_)
        checkGeometry(port, block, operation);
}

void AvneraSetupCheck::checkPinmux(ChipPort& port, const Memory& ram, std::uint8_t memoryType,
                                   const std::string& operation) const {
    std::array<std::uint8_t, 2> pinmux{};
    ram.read(pinmuxRegisters, pinmux);
    const auto expected = pinmuxFor(chipId_, memoryType);
    // Both registers are compared as a pair, so one that the setting leaves alone must still hold
    // 0.
    if (pinmux != expected)
        port.violation("first " + operation + " with the PINMUX bytes " + hexDigits(pinmux) +
                       " at 0xF0E1 where chip " + std::to_string(chipId_) + " with memory type " +
                       std::to_string(memoryType) + " needs " + hexDigits(expected));
}

void AvneraSetupCheck::checkGeometry(ChipPort& port, const AvneraParameterBlock& block,
                                     const std::string& operation) const {
    const Geometry expected = geometryOf(*header_, block.memoryType);
    const std::string where = " where the image header " + hexDigits(*header_) + " gives ";
    // The block's page size field holds two bytes: a page code of 15 leaves 0 there.
    const auto pageSize = static_cast<std::uint16_t>(expected.pageSize);
    if (block.pageSize != pageSize)
        port.violation(operation + " with a page size of " + std::to_string(block.pageSize) +
                       " bytes" + where + std::to_string(pageSize));
    if (block.memoryFlags != expected.memoryFlags)
        port.violation(operation + " with the memory flags " + hexNumber(block.memoryFlags, 2) +
                       where + hexNumber(expected.memoryFlags, 2));
    if (block.sectorSize != expected.sectorSize)
        port.violation(operation + " with a sector size of " + std::to_string(block.sectorSize) +
                       " bytes" + where + std::to_string(expected.sectorSize));
}

} // namespace sim
