#pragma once

#include "sim/pnp/Guid.h"

#include <cstdint>
#include <string>

namespace sim {

// A device interface: the path by which a node is opened, under an interface class.
struct DeviceInterface {
    Guid interfaceClass;
    std::wstring path;
    std::uint32_t node = 0;
};

} // namespace sim
