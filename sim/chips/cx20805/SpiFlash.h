#pragma once

#include "sim/chips/Memory.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sim {

// An SPI NOR flash of 4096-byte blocks: erasing sets a block to 0xFF, programming only clears
// bits.
class SpiFlash {
public:
    static constexpr std::size_t blockSize = 4096;

    // {"size": n, "fill": byte, "blocks": [{"address": a, "hex": "..."}]}, `size` (a whole
    // number of blocks) defaulting to `defaultSize`, `fill` to 0xFF (erased).
    static SpiFlash fromJson(const QJsonObject& description, std::size_t defaultSize);

    std::size_t size() const { return memory_.size(); }
    bool contains(std::size_t address, std::size_t count) const;
    // The bytes from `address`, which the flash contains.
    void read(std::size_t address, std::span<std::uint8_t> out) const;
    // Erases the block that starts at `address`, which the flash contains.
    void erase(std::size_t address);
    // Programs `bytes` at `address`, which the flash contains, as a flash does: each byte ends
    // as what it held AND the new byte. The address of the first byte that was not erased, if
    // any.
    std::optional<std::size_t> program(std::size_t address, std::span<const std::uint8_t> bytes);
    // {"size": n, "blocks": [{"address": "0x001000", "hex": "..."}]}: only the blocks that are
    // not erased, whole; a scenario takes the same form.
    QJsonObject toJson() const;

private:
    explicit SpiFlash(Memory memory);

    Memory memory_;
};

} // namespace sim
