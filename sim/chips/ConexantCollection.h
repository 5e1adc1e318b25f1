#pragma once

#include "sim/usb/UsbDescription.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

// The number, counted over all interfaces, of the consumer-control collection (usage page 0x0C,
// usage 1, no feature reports) with these report lengths that a Conexant chip of `kind` talks
// through. Throws ScenarioError naming the collections the device has when there is none.
std::size_t conexantCollection(const UsbDescription& described, const std::string& kind,
                               std::uint16_t inputReportLength, std::uint16_t outputReportLength);

} // namespace sim
