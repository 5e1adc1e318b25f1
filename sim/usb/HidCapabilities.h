#pragma once

#include <cstdint>

namespace sim {

// The capabilities of one HID collection, as its report descriptor gives them. Report lengths
// count the report ID byte.
struct HidCapabilities {
    std::uint16_t usagePage = 0xFF00;
    std::uint16_t usage = 1;
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    std::uint16_t featureReportLength = 0;
    std::uint16_t inputButtonCaps = 0;
    std::uint16_t inputValueCaps = 0;
    std::uint16_t inputDataIndices = 0;
    std::uint16_t outputButtonCaps = 0;
    std::uint16_t outputValueCaps = 0;
    std::uint16_t outputDataIndices = 0;
    std::uint16_t featureButtonCaps = 0;
    std::uint16_t featureValueCaps = 0;
    std::uint16_t featureDataIndices = 0;
};

} // namespace sim
