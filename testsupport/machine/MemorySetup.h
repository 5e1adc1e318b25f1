#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

// A chip memory as a scenario gives it: size, fill byte and blocks of contents; absent fields
// take the chip's defaults.
struct MemorySetup {
    struct Block {
        std::uint32_t address = 0;
        std::vector<std::uint8_t> bytes;
    };

    std::optional<std::uint32_t> size;
    std::optional<std::uint8_t> fill;
    std::vector<Block> blocks;
};

} // namespace testsupport
