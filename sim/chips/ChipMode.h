#pragma once

namespace sim {

// The mode a chip is in while it presents a description: a chip with a bootloader presents
// another device while it runs it.
enum class ChipMode { Normal, Bootloader };

} // namespace sim
