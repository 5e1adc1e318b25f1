#pragma once

#include "sim/pnp/DeviceInterface.h"
#include "sim/pnp/DeviceNode.h"
#include "sim/pnp/UsbLocation.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace sim {

// The machine's device nodes and interfaces: a root, a USB host controller and its root hub,
// external hubs at ports of the root hub, and below the hubs whatever is plugged in. Instance
// IDs and paths compare ignoring case.
class DeviceTree {
public:
    // The root node's handle.
    static constexpr std::uint32_t root = 1;

    DeviceTree();

    std::uint32_t rootHub() const { return rootHub_; }
    // The node of the hub a device at `location` is plugged into; an external hub is added on
    // first use and stays.
    std::uint32_t hubOf(const UsbLocation& location);
    // Adds a node under node.parent and returns its handle (node.handle is assigned here).
    std::uint32_t add(DeviceNode node);
    void addInterface(DeviceInterface deviceInterface);
    // Removes the node, everything below it, and their interfaces.
    void remove(std::uint32_t handle);

    const DeviceNode* node(std::uint32_t handle) const;
    const DeviceNode* findInstance(std::wstring_view instanceId) const;
    const std::vector<DeviceNode>& nodes() const { return nodes_; }
    const std::vector<DeviceInterface>& interfaces() const { return interfaces_; }

private:
    bool isBelow(std::uint32_t handle, std::uint32_t ancestor) const;

    std::vector<DeviceNode> nodes_;
    std::vector<DeviceInterface> interfaces_;
    std::uint32_t nextHandle_ = 1;
    std::uint32_t rootHub_ = 0;
    // External hubs by the root-hub port they sit at.
    std::map<int, std::uint32_t> hubs_;
};

} // namespace sim
