/*
 * Holds the table of the six chip families: their report framing, memory layouts and register
 * addresses. The table is built once, on first use, from two shared layouts and two helper
 * functions, one for each report format, and is then only read. Callers list the kinds or look one
 * up by name, and get a copy of the family. A CX2070x copy can further be turned into one that
 * uses CX20562 frames.
 */
#include "sim/chips/conexant/ConexantFamily.h"

#include <algorithm>

namespace sim {
namespace {

using Layout = std::array<ConexantMemoryType, 5>;

constexpr std::uint8_t r = ConexantMemoryType::readable;
constexpr std::uint8_t w = ConexantMemoryType::writable;
constexpr std::uint8_t c = ConexantMemoryType::addressInControl;

// Memory types 0 (EEPROM), 1 (registers and RAM) and 2 to 4.
constexpr Layout layoutA{{
    {r, 0, 0x1FFF, 0x2000, 0x1FFF, 8, 9, 1, 1, 4, 2},
    {r | w, 0, 0x1BFF, 0x1C00, 0x1FFF, 8, 9, 1, 1, 4, 2},
    {r, 0x1C00, 0x7BFF, 0x6000, 0x1FFF, 8, 9, 1, 1, 4, 2},
    {r | w | c, 0, 0x27FF, 0x2800, 0x1FFF, 8, 9, 2, 2, 3, 1},
    {r | c, 0, 0x27FF, 0x2800, 0x1FFF, 8, 9, 2, 2, 3, 1},
}};

// The row number is the memory type, and the values are positional, so rows and columns must both
// keep their order.
constexpr Layout layoutB{{
    {r | w, 0, 0x1FFFF, 0x20000, 0x1FFFF, 4, 5, 1, 32, 5, 1},
    {r | w, 0, 0x27FF, 0x2800, 0xFFFF, 4, 5, 1, 32, 5, 1},
    {r, 0, 0x27FF, 0x2800, 0xFFFF, 4, 5, 1, 32, 5, 1},
    {r | w | c, 0, 0x27FF, 0x2800, 0xFFF, 4, 5, 2, 2, 4, 1},
    {r | c, 0, 0x27FF, 0x2800, 0xFFF, 4, 5, 2, 2, 4, 1},
}};

// Format 0 with checksum, answering writes; or format 1.
ConexantFamily shortReports(std::string kind, const Layout& layout, ConexantRegisters registers) {
    // The lengths just fit the layout's payloads: a one-byte payload at offset 4 plus the checksum
    // makes 6 bytes, and its answer at offset 2 makes 3.
    return {std::move(kind), 0, true, true, 0x80, 0x40, 0x20, 3, 6, layout, registers};
}

// A full 32-byte payload at offset 5 needs 37 output bytes, and its answer at offset 1 needs 33
// input bytes, so shorter lengths would cut the largest frame. The write bit and the type 3 bit
// are swapped compared with shortReports.
ConexantFamily longReports(std::string kind, std::uint16_t inputLength, std::uint16_t outputLength,
                           ConexantRegisters registers) {
    return {std::move(kind), 1,       false,    false, 0x40, 0x80, 0x20, inputLength,
            outputLength,    layoutB, registers};
}

constexpr std::uint32_t chipCodeRegister = 0x1005;
// The version takes four bytes, 0x1001 to 0x1004, and so ends just before the chip code register.
constexpr std::uint32_t firmwareVersionRegister = 0x1001;

// The CX2070x and the families built on it: restarted by 0x42 in register 0x400, their EEPROM
// prepared through bit 7 of register 0x1000, a device behind their I2C bus.
ConexantRegisters cx2070xStyle(std::uint32_t eepromSizeCode, std::uint32_t patchVersion) {
    // Registers not named here keep their defaults; families that have more add them to the
    // returned copy.
    return {.chipCode = chipCodeRegister,
            .firmwareVersion = firmwareVersionRegister,
            .eepromSizeCode = eepromSizeCode,
            .patchVersion = patchVersion,
            .eepromPreparation = 0x1000,
            .restart = ConexantRegisters::RestartTrigger{0x400, 0xFF, 0x42},
            .i2cBus = true};
}

std::vector<ConexantFamily> families() {
    // The CX2076x's EEPROM takes writes; the CX20562's only through a RAM program of its own.
    Layout cx2076xLayout = layoutA;
    // Changes the local copy only. layoutA itself must stay without the write bit, as the CX20562
    // uses it too.
    cx2076xLayout[0].access |= w;
    ConexantRegisters cx2070x = cx2070xStyle(0x1293, 0x1584);
    cx2070x.chipVersion = 0x4B8;
    cx2070x.eepromPageWrites = ConexantRegisters::EepromPageWrites::whenSizeKnown;
    cx2070x.eepromPacing = true;
    ConexantRegisters cx2077x = cx2070xStyle(0x123B, 0x155F);
    // With this second address set, the scenario's patch version goes to 0x153A for A1 firmware
    // and to 0x155F otherwise. The family has no chip version register, so a scenario that gives
    // "chipVersion" for it is refused.
    cx2077x.a1PatchVersion = 0x153A;
    cx2077x.eepromPageWrites = ConexantRegisters::EepromPageWrites::whenSizeKnownOnB0OrPatchedA1;
    // The patch version is the one identity register this family has, so a scenario that gives a
    // firmware version or chip code for it is refused.
    const ConexantRegisters cx20562{.patchVersion = 0x166E,
                                    .restart =
                                        ConexantRegisters::RestartTrigger{0x1671, 0x80, 0x80},
                                    .eepromThroughRamProgram = true};
    // The CX2076x's version is byte 1 of its firmware version.
    const ConexantRegisters cx2076x{.chipVersion = 0x1002,
                                    .chipCode = chipCodeRegister,
                                    .chipVariant = 7,
                                    .firmwareVersion = firmwareVersionRegister,
                                    .eepromSizeCode = 0x149B,
                                    .patchVersion = 0x1699};
    // Layout C is layout B for the chip: only the payload the program starts with differs.
    return {shortReports("cx20562", layoutA, cx20562),
            longReports("cx2070x", 33, 37, cx2070x),
            longReports("cx2077x", 33, 37, cx2077x),
            shortReports("cx2076x", cx2076xLayout, cx2076x),
            longReports("cx2085x", 33, 37, cx2070xStyle(0x1283, 0x1613)),
            longReports("cx2089x", 35, 39, cx2070xStyle(0x128B, 0x1628))};
}

const std::vector<ConexantFamily>& all() {
    // A function's static is initialised on first call, even with several threads, so the table is
    // ready for code that runs during program start. References to it stay valid afterwards.
    static const std::vector<ConexantFamily> table = families();
    return table;
}

} // namespace

const std::vector<std::string>& ConexantFamily::kinds() {
    // Follows the order of the table and, like it, is built once.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto& family : all())
            result.push_back(family.kind);
        return result;
    }();
    return names;
}

// The match is exact, including case. The result is a copy, so changing it leaves the table alone.
std::optional<ConexantFamily> ConexantFamily::byKind(const std::string& kind) {
    const auto it = std::ranges::find(all(), kind, &ConexantFamily::kind);
    if (it == all().end())
        return std::nullopt;
    return *it;
}

// Members not assigned here stay this family's own: the kind, the control bits, the report IDs,
// the start addresses, the memory sizes and the registers.
ConexantFamily ConexantFamily::likeCx20562() const {
    ConexantFamily like = *this;
    like.addressFormat = 0;
    like.answersWrites = true;
    like.checksum = true;
    like.inputReportLength = 3;
    like.outputReportLength = 6;
    for (std::size_t type = 0; type < like.memoryTypes.size(); ++type) {
        ConexantMemoryType& memoryType = like.memoryTypes[type];
        const ConexantMemoryType& cx20562 = layoutA[type];
        // Goes with the address format: format 0 carries 13 address bits, which reach 0x1FFF at
        // most.
        memoryType.highestAddress = cx20562.highestAddress;
        memoryType.width = cx20562.width;
        memoryType.largestPayload = cx20562.largestPayload;
        memoryType.outputPayloadOffset = cx20562.outputPayloadOffset;
        memoryType.inputPayloadOffset = cx20562.inputPayloadOffset;
    }
    // Set separately because the loop does not copy access: the EEPROM row of layoutA is
    // read-only, while this chip's EEPROM takes writes too.
    like.memoryTypes[0].access = r | w;
    return like;
}

} // namespace sim
