/*
 * Keeps the device tree as two flat lists, nodes and interfaces, linked by numeric handles. The
 * constructor lays down the fixed part, from the root to the root hub; external hubs and plugged
 * devices are added below it later. Removal finds a subtree by following parent handles upwards,
 * so a parent has to be added before its children. There is no locking here; callers provide it.
 */
#include "sim/pnp/DeviceTree.h"

#include "sim/pnp/TextCase.h"

#include <algorithm>

namespace sim {

DeviceTree::DeviceTree() {
    // Has to be the first node added: the handle counter starts at 1, the value the constant
    // `root` promises.
    const std::uint32_t root = add({.instanceId = L"HTREE\\ROOT\\0",
                                    .description = L"Computer",
                                    .setupClass = systemSetupClass});
    const std::uint32_t controller =
        add({.parent = root,
             .instanceId = L"PCI\\VEN_8086&DEV_A36D&SUBSYS_85F01043&REV_10\\3&11583659&0&A0",
             .hardwareIds = {L"PCI\\VEN_8086&DEV_A36D&SUBSYS_85F01043&REV_10",
                             L"PCI\\VEN_8086&DEV_A36D"},
             .enumerator = L"PCI",
             .description = L"USB xHCI Compliant Host Controller",
             .setupClass = usbSetupClass,
             .locationPaths = hostControllerPaths()});
    rootHub_ = add({.parent = controller,
                    .instanceId = L"USB\\ROOT_HUB30\\4&2E2D6B8C&0&0",
                    .hardwareIds = {L"USB\\ROOT_HUB30&VID8086&PIDA36D&REV0010", L"USB\\ROOT_HUB30"},
                    .enumerator = L"USB",
                    .description = L"USB Root Hub (USB 3.0)",
                    .setupClass = usbSetupClass,
                    .locationPaths = rootHubPaths()});
}

std::uint32_t DeviceTree::hubOf(const UsbLocation& location) {
    if (location.hub == 0)
        return rootHub_;
    if (const auto it = hubs_.find(location.hub); it != hubs_.end())
        return it->second;
    // An external hub is numbered by its root-hub port, so hub 3 is itself placed at hub 0, port
    // 3.
    const UsbLocation place{.hub = 0, .port = location.hub};
    const std::uint32_t hub =
        add({.parent = rootHub_,
             .instanceId = L"USB\\VID_05E3&PID_0610\\" + place.instanceSuffix(),
             .hardwareIds = {L"USB\\VID_05E3&PID_0610&REV_6060", L"USB\\VID_05E3&PID_0610"},
             .enumerator = L"USB",
             .description = L"Generic USB Hub",
             .setupClass = usbSetupClass,
             .locationPaths = place.paths()});
    hubs_.emplace(location.hub, hub);
    return hub;
}

std::uint32_t DeviceTree::add(DeviceNode node) {
    // Handles count up and are not given out again after a removal, so an old handle finds nothing
    // rather than a newer node.
    node.handle = nextHandle_++;
    nodes_.push_back(std::move(node));
    return nodes_.back().handle;
}

void DeviceTree::addInterface(DeviceInterface deviceInterface) {
    interfaces_.push_back(std::move(deviceInterface));
}

void DeviceTree::remove(std::uint32_t handle) {
    // Interfaces go first, because isBelow needs the nodes still in place to trace them.
    std::erase_if(interfaces_,
                  [&](const DeviceInterface& entry) { return isBelow(entry.node, handle); });
    // Children come after their parents, so walking backwards removes leaves first.
    for (auto it = nodes_.end(); it != nodes_.begin();) {
        --it;
        // With node 4 under node 3, remove(3) erases 4, then 3. The other way round, 4 could no
        // longer be traced to 3 and would stay.
        if (isBelow(it->handle, handle))
            it = nodes_.erase(it);
    }
}

const DeviceNode* DeviceTree::node(std::uint32_t handle) const {
    const auto it = std::ranges::find(nodes_, handle, &DeviceNode::handle);
    // Points into the vector, so it holds only until the next add or remove.
    return it == nodes_.end() ? nullptr : &*it;
}

const DeviceNode* DeviceTree::findInstance(std::wstring_view instanceId) const {
    const auto it = std::ranges::find_if(nodes_, [&](const DeviceNode& node) {
        return equalsIgnoringCase(node.instanceId, instanceId);
    });
    return it == nodes_.end() ? nullptr : &*it;
}

bool DeviceTree::isBelow(std::uint32_t handle, std::uint32_t ancestor) const {
    // A node counts as below itself. The walk ends at the root, whose parent 0 matches no node.
    for (const DeviceNode* current = node(handle); current; current = node(current->parent)) {
        if (current->handle == ancestor)
            return true;
    }
    return false;
}

} // namespace sim
