#pragma once

// EEPROM address ranges that a patch must leave as they are (the serial number and the bytes
// that point to it): skipped while writing, their mismatches ignored while verifying.

#include <cstdint>

namespace cxaudio {

class IgnoreRanges {
public:
    static constexpr std::uint32_t capacity = 10;

    // Logs the range; false when all places are taken (the range is then not kept). A range
    // of length 0 covers nothing and takes no place; one that would run past the 32-bit
    // address space ends with it.
    bool Add(std::uint32_t first, std::uint32_t length, std::uint32_t value);
    // Whether any address of [first, first + length) lies in a kept range.
    bool Touches(std::uint32_t first, std::uint32_t length) const;
    void Clear();
    std::uint32_t Count() const;

private:
    struct Range {
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t value;
    };

    Range ranges_[capacity] = {};
    std::uint32_t count_ = 0;
};

} // namespace cxaudio
