#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The vendor and product IDs of the present HID interfaces, each pair once, in the order the
// system lists them: the library connects by IDs, so that is how every device gets its turn.
std::vector<std::pair<std::uint16_t, std::uint16_t>> presentHidDeviceIds();
