/*
 * Copies the 24-byte block out of RAM once and decodes its little-endian fields by fixed offsets,
 * so the result is a snapshot that later RAM writes do not change.
 */
#include "sim/chips/avnera/AvneraParameterBlock.h"

#include <array>

namespace sim {
namespace {

std::uint32_t littleEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    // Runs from the last byte to the first, so the highest byte is shifted furthest: 34 12 gives
    // 0x12, then 0x1234.
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

AvneraParameterBlock AvneraParameterBlock::read(const Memory& ram, std::uint16_t address) {
    std::array<std::uint8_t, size> block{};
    ram.read(address, block);
    const auto field = [&](std::size_t offset, std::size_t width) {
        return littleEndian(std::span(block).subspan(offset, width));
    };
    return {.memoryType = block[0],
            .flashAddress = field(1, 4),
            .ramAddress = static_cast<std::uint16_t>(field(5, 2)),
            .length = static_cast<std::uint16_t>(field(7, 2)),
            .status = static_cast<std::uint16_t>(field(statusOffset, 2)),
            .deviceSize = field(13, 4),
            .memoryFlags = block[17],
            .pageSize = static_cast<std::uint16_t>(field(18, 2)),
            .sectorSize = field(20, 4)};
}

} // namespace sim
