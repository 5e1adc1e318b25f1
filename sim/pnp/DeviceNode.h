#pragma once

#include "sim/pnp/Guid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Status of a node whose driver is loaded and started (the system's DN_* bits).
inline constexpr std::uint32_t startedNodeStatus = 0x0180200A;
// Status of a node that has a problem: DN_HAS_PROBLEM set, not started.
inline constexpr std::uint32_t problemNodeStatus = 0x01802402;

// One node of the device tree, as the configuration manager and the setup API see it.
struct DeviceNode {
    std::uint32_t handle = 0;
    std::uint32_t parent = 0; // 0: the root has no parent
    std::wstring instanceId;
    std::vector<std::wstring> hardwareIds;
    std::wstring enumerator;
    std::optional<std::wstring> friendlyName;
    std::optional<std::wstring> description;
    Guid setupClass;
    std::uint32_t status = startedNodeStatus;
    std::uint32_t problem = 0;
    // Where the node sits on its bus, as the system's location paths name it; empty: not told.
    std::vector<std::wstring> locationPaths;
};

} // namespace sim
