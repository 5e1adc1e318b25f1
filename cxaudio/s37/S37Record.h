#pragma once

// One "S3" data record: its address and its data bytes.

#include <cstdint>

namespace cxaudio {

struct S37Record {
    // The count field is one byte and covers the address and checksum too.
    static constexpr std::uint32_t maxData = 255 - 5;

    std::uint32_t address = 0;
    std::uint32_t dataLength = 0;
    std::uint8_t data[maxData] = {};

    // The address after the last data byte, beyond 32 bits where the record runs past them.
    std::uint64_t End() const { return std::uint64_t{address} + dataLength; }
    // Whether every data byte has a 32-bit address.
    bool FitsAddressSpace() const { return End() <= std::uint64_t{UINT32_MAX} + 1; }
};

} // namespace cxaudio
