#pragma once

#include "platform/DeviceManagement.h"
#include "platform/simulated/KernelObject.h"
#include "sim/pnp/DeviceTree.h"

#include <memory>
#include <vector>

namespace platform::simulated {

// A device information set: the devices, and their interfaces, that one SetupDiGetClassDevsW
// call found, as they were then.
class DeviceInfoSet : public KernelObject {
public:
    // Null when the arguments select nothing sensible (no class and not all classes).
    static std::shared_ptr<DeviceInfoSet> select(const sim::DeviceTree& tree, const GUID* classGuid,
                                                 PCWSTR enumerator, DWORD flags);

    const std::vector<sim::DeviceNode>& devices() const { return devices_; }
    const std::vector<sim::DeviceInterface>& interfaces() const { return interfaces_; }
    // The member a SP_DEVINFO_DATA names, or null.
    const sim::DeviceNode* device(const SP_DEVINFO_DATA* data) const;
    // The member a SP_DEVICE_INTERFACE_DATA names, or null.
    const sim::DeviceInterface* deviceInterface(const SP_DEVICE_INTERFACE_DATA* data) const;

private:
    std::vector<sim::DeviceNode> devices_;
    std::vector<sim::DeviceInterface> interfaces_;
};

} // namespace platform::simulated
