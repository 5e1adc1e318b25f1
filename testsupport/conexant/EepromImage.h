#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The contents of a valid EEPROM for a configured chip: the magic byte, the size code, and
// 0xFF wherever nothing is placed.
class EepromImage {
public:
    static constexpr std::uint8_t sizeCode32KiB = 7;

    // 2^(sizeCode + 8) bytes.
    explicit EepromImage(std::uint8_t sizeCode)
        : bytes_(std::size_t{1} << (sizeCode + 8), 0xFF) {
        bytes_[0] = 0x4C;
        bytes_[1] = sizeCode;
    }

    EepromImage& place(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + address);
        return *this;
    }
    EepromImage& word(std::uint32_t address, std::uint16_t value) {
        return place(address,
                     {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
    }
    // The layout fields of the configuration block: signature and version at 41 and 42, the
    // application status at 43, the serial number string's address at 56.
    EepromImage& layout(char signature, std::uint8_t version, std::uint8_t applicationStatus,
                        std::uint16_t serialNumberAddress) {
        place(41, {static_cast<std::uint8_t>(signature), version, applicationStatus});
        return word(56, serialNumberAddress);
    }
    // A USB string descriptor of `text` (ASCII) at `address`.
    EepromImage& descriptor(std::uint32_t address, const std::string& text) {
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(2 + 2 * text.size()), 3};
        for (char c : text)
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), 0});
        return place(address, bytes);
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};
