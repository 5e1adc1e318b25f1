#pragma once

#include "sim/chips/Memory.h"

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <set>

namespace sim {

// A CX2070x behind a CX20805's I2C master: a 7-bit bus address and 64 KiB of byte registers.
// Without a "registers" description its identity registers say CX20709 (0x1000 = 3, 0x1001 = 2,
// 0x1002 = 5, 0x1005 = 9) and everything else is 0.
class Cx2070xCompanion {
public:
    static constexpr std::size_t registerSpace = 0x10000;

    // {"address": a, "registers": {"size", "fill", "blocks"} as for any memory, "stuckRegisters":
    // [a, ...]}; throws ScenarioError for a field it cannot use.
    static Cx2070xCompanion fromJson(const QJsonObject& description);

    std::uint32_t address() const { return address_; }
    std::optional<std::uint8_t> read(std::uint32_t address) const;
    bool write(std::uint32_t address, std::uint8_t value);
    // {"address": "0x14", "registers": {"size", "hex"}, "reads": n, "writes": n}
    QJsonObject state() const;

private:
    Cx2070xCompanion(std::uint32_t address, Memory registers, std::set<std::uint32_t> stuck);

    std::uint32_t address_;
    Memory registers_;
    // Registers that take writes without changing: a fault switch.
    std::set<std::uint32_t> stuck_;
    mutable std::uint64_t reads_ = 0;
    std::uint64_t writes_ = 0;
};

} // namespace sim
