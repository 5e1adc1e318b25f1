#pragma once

// The first 8 KiB of what the last patch pass wrote, by address: the EEPROM header and layout
// block a patch file carries, read back when the file is identified.

#include <cstddef>
#include <cstdint>

namespace cxaudio {

class PatchImage {
public:
    static constexpr std::uint32_t size = 8192;

    void Clear();
    // Bytes at addresses beyond the image are not kept.
    void Store(std::uint64_t address, std::uint8_t byte);
    // 0 beyond the image.
    std::uint8_t ByteAt(std::uint32_t address) const;
    // Little-endian, as the EEPROM keeps its words.
    std::uint16_t WordAt(std::uint32_t address) const;
    // Whether the image holds `length` bytes of `text` from `address` on.
    bool Holds(std::uint32_t address, const char* text, std::size_t length) const;

private:
    std::uint8_t bytes_[size] = {};
};

} // namespace cxaudio
