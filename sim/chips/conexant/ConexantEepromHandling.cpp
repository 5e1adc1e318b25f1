/*
 * Works out from a chip's registers and EEPROM how its firmware will treat EEPROM access. PowerOn
 * answers yes-or-no questions by reading single bytes, and atPowerOn combines the answers with
 * what the family supports. Nothing is written and nothing is remembered, so the result describes
 * the memories at the moment of the call and has to be worked out again after a restart. A byte
 * that cannot be read is an empty optional, and each question settles what that means.
 */
#include "sim/chips/conexant/ConexantEepromHandling.h"

#include <optional>

namespace sim {
namespace {

using namespace std::chrono_literals;
using PageWrites = ConexantRegisters::EepromPageWrites;

constexpr std::size_t eeprom = 0;
constexpr std::size_t registers = 1;
constexpr std::uint32_t magicAddress = 0;
constexpr std::uint32_t sizeCodeAddress = 1;
// The mark is followed by two more bytes, at least one of which must be non-zero for the patch to
// count.
constexpr std::uint32_t ramPatchAddress = 20;
constexpr std::uint8_t ramPatchMark = 'P';
constexpr std::uint32_t layoutSignatureAddress = 41;
constexpr std::uint32_t layoutVersionAddress = 42;
// A chip whose EEPROM holds at least this layout paces its EEPROM by itself.
constexpr std::uint8_t selfPacedLayoutSignature = 'S';
constexpr std::uint8_t firstSelfPacedLayoutVersion = 3;
// Chips before this version run older firmware, without the size code register.
constexpr std::uint8_t firstCurrentChipVersion = 3;
// Patches of this major number leave the EEPROM busy longer after a write.
constexpr std::uint8_t slowWritePatch = 9;
constexpr auto writeBusy = 20ms;
constexpr auto slowWritePatchBusy = 14ms;
constexpr auto readBusy = 6ms;

using Version = std::array<std::uint8_t, 4>;
// Both are in written order, first number first, so that comparing the arrays element by element
// compares the versions.
constexpr Version firstA1{0, 0x07, 0, 0};
constexpr Version firstB0{0, 0x15, 0, 0};

// Empty both when the family has no such register and when the address lies outside the memory.
std::optional<std::uint8_t> byteAt(const Memory& memory, std::optional<std::uint32_t> address) {
    std::uint8_t value = 0;
    if (!address || !memory.read(*address, std::span(&value, 1)))
        return std::nullopt;
    return value;
}

class PowerOn {
public:
    PowerOn(const ConexantFamily& family, const std::array<Memory, 5>& memories)
        : registers_(family.registers)
        , memories_(memories) {}

    // Both bytes must be 0xFF; one other value is enough to count as programmed. A byte beyond the
    // memory counts as 0xFF.
    bool erased() const {
        return eepromByte(magicAddress).value_or(0xFF) == 0xFF &&
               eepromByte(sizeCodeAddress).value_or(0xFF) == 0xFF;
    }

    // Its size code register agrees with the EEPROM's header.
    bool knowsEepromSize() const {
        const auto reported = registerByte(registers_.eepromSizeCode);
        // The register must be tested for presence first: two empty optionals compare equal, so a
        // missing register and a missing header byte would otherwise pass as agreement.
        return reported && reported == eepromByte(sizeCodeAddress);
    }

    bool olderChip() const {
        const auto version = registerByte(registers_.chipVersion);
        // A family without a chip version register is not taken for an older chip.
        return version && *version < firstCurrentChipVersion;
    }

    bool selfPacedLayout() const {
        return eepromByte(layoutSignatureAddress) == selfPacedLayoutSignature &&
               eepromByte(layoutVersionAddress).value_or(0) >= firstSelfPacedLayoutVersion;
    }

    bool slowWritePatchRuns() const {
        // Looks only at the first patch version byte, the first number as written: "09-01-00"
        // matches.
        return !olderChip() && registerByte(registers_.patchVersion) == slowWritePatch;
    }

    // A B0, or an A1 that runs a patch and whose EEPROM holds a RAM patch.
    bool b0OrPatchedA1() const {
        const Version version = firmwareVersion();
        if (version >= firstB0)
            return true;
        // An unreadable firmware version is all zeros and ends here too, being below the first A1.
        if (version < firstA1 || !registers_.a1PatchVersion)
            return false;
        const std::uint32_t patch = *registers_.a1PatchVersion;
        // Any non-zero byte among the three of the patch version means that a patch runs.
        const bool runsPatch = registerByte(patch).value_or(0) != 0 ||
                               registerByte(patch + 1).value_or(0) != 0 ||
                               registerByte(patch + 2).value_or(0) != 0;
        return runsPatch && eepromByte(ramPatchAddress) == ramPatchMark &&
               (eepromByte(ramPatchAddress + 1).value_or(0) != 0 ||
                eepromByte(ramPatchAddress + 2).value_or(0) != 0);
    }

private:
    std::optional<std::uint8_t> eepromByte(std::uint32_t address) const {
        return byteAt(memories_[eeprom], address);
    }
    std::optional<std::uint8_t> registerByte(std::optional<std::uint32_t> address) const {
        return byteAt(memories_[registers], address);
    }
    // As the program shows it: the chip keeps each pair of numbers low byte first.
    Version firmwareVersion() const {
        // Registers 07 00 00 23 come out as 00.07.23.00.
        Version kept{};
        if (!registers_.firmwareVersion ||
            !memories_[registers].read(*registers_.firmwareVersion, kept))
            return {};
        return {kept[1], kept[0], kept[3], kept[2]};
    }

    const ConexantRegisters& registers_;
    const std::array<Memory, 5>& memories_;
};

std::size_t largestWriteOf(const ConexantFamily& family, const PowerOn& chip) {
    const std::size_t page = family.memoryTypes[eeprom].largestPayload;
    switch (family.registers.eepromPageWrites) {
    case PageWrites::whenSizeKnown:
        // Older chips get the full page without the comparison, as they have no size code register
        // to compare. Others fall back to single bytes when register and header differ, for
        // example 5 against 6.
        return chip.olderChip() || chip.knowsEepromSize() ? page : 1;
    case PageWrites::whenSizeKnownOnB0OrPatchedA1:
        return chip.knowsEepromSize() && chip.b0OrPatchedA1() ? page : 1;
    case PageWrites::always:
        break;
    }
    return page;
}

} // namespace

ConexantEepromHandling ConexantEepromHandling::atPowerOn(const ConexantFamily& family,
                                                         const std::array<Memory, 5>& memories) {
    const PowerOn chip(family, memories);
    const bool erased = chip.erased();
    // The write limit applies to an erased EEPROM as well. Its header byte is then 0xFF, which
    // agrees with the size code register only if that holds 0xFF too.
    ConexantEepromHandling handling{.preparationNeeded =
                                        family.registers.eepromPreparation.has_value() && !erased,
                                    .largestWrite = largestWriteOf(family, chip)};
    // For an erased EEPROM, or a family without pacing, both busy times stay 0.
    if (family.registers.eepromPacing && !erased) {
        const bool selfPaced = chip.selfPacedLayout();
        // The patch is asked about first, so its 14 ms apply with either layout. The 20 ms are
        // left for chips without the patch whose layout is not self-paced.
        if (chip.slowWritePatchRuns())
            handling.busyAfterWrite = slowWritePatchBusy;
        else if (!selfPaced)
            handling.busyAfterWrite = writeBusy;
        // The wait after a read depends on the layout alone; the patch plays no part in it.
        if (!selfPaced)
            handling.busyAfterRead = readBusy;
    }
    return handling;
}

} // namespace sim
