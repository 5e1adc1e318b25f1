#pragma once

#include <cstdint>

namespace sim {

// One memory type of a Conexant chip as its frames reach it. Byte 0 of its contents sits at
// `lowestStart`.
struct ConexantMemoryType {
    static constexpr std::uint8_t readable = 0x1;
    static constexpr std::uint8_t writable = 0x2;
    // In address format 1 the frame carries no address: the control byte selects the word.
    static constexpr std::uint8_t addressInControl = 0x4;

    std::uint8_t access = readable;
    std::uint32_t lowestStart = 0;
    std::uint32_t highestStart = 0;
    std::uint32_t size = 0;
    // The highest address a frame can reach.
    std::uint32_t highestAddress = 0;
    std::uint8_t outputReportId = 0;
    std::uint8_t inputReportId = 0;
    std::uint8_t width = 1;
    std::uint8_t largestPayload = 1;
    std::uint8_t outputPayloadOffset = 0;
    std::uint8_t inputPayloadOffset = 0;
};

} // namespace sim
