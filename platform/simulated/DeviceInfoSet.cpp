/*
 * Takes a snapshot of the devices and interfaces that match a class query, then resolves the
 * caller's SP_ records against it. select copies the matching nodes and interfaces out of the
 * tree, so later changes there do not reach the set. The lookups return pointers into the set's
 * own vectors, valid only while the set lives.
 */
#include "platform/simulated/DeviceInfoSet.h"

#include "platform/simulated/GuidConversion.h"
#include "sim/pnp/TextCase.h"

#include <algorithm>

namespace platform::simulated {

std::shared_ptr<DeviceInfoSet> DeviceInfoSet::select(const sim::DeviceTree& tree,
                                                     const GUID* classGuid, PCWSTR enumerator,
                                                     DWORD flags) {
    const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
    if (!classGuid && !allClasses)
        return nullptr;
    const bool byInterface = (flags & DIGCF_DEVICEINTERFACE) != 0;
    const auto wanted = [&](const sim::Guid& guid) {
        // A null class gets this far only with all classes asked for, so the pointer is not
        // dereferenced then.
        return allClasses || guid == toSimGuid(*classGuid);
    };
    auto set = std::make_shared<DeviceInfoSet>();
    // The tree holds present devices only, so DIGCF_PRESENT changes nothing.
    for (const sim::DeviceNode& node : tree.nodes()) {
        if (enumerator && !sim::equalsIgnoringCase(node.enumerator, enumerator))
            continue;
        std::vector<sim::DeviceInterface> exposed;
        for (const sim::DeviceInterface& entry : tree.interfaces()) {
            // A query by setup class keeps all the device's interfaces; a query by interface keeps
            // only those of the wanted class.
            if (entry.node == node.handle && (!byInterface || wanted(entry.interfaceClass)))
                exposed.push_back(entry);
        }
        if (byInterface ? exposed.empty() : !wanted(node.setupClass))
            continue;
        set->devices_.push_back(node);
        set->interfaces_.insert(set->interfaces_.end(), exposed.begin(), exposed.end());
    }
    return set;
}

const sim::DeviceNode* DeviceInfoSet::device(const SP_DEVINFO_DATA* data) const {
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA))
        return nullptr;
    const auto it = std::ranges::find(devices_, data->DevInst, &sim::DeviceNode::handle);
    return it == devices_.end() ? nullptr : &*it;
}

const sim::DeviceInterface*
DeviceInfoSet::deviceInterface(const SP_DEVICE_INTERFACE_DATA* data) const {
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved == 0 ||
        data->Reserved > interfaces_.size())
        return nullptr;
    // Reserved holds the interface's position plus one, so 0 means an unfilled record. In a set of
    // three, 3 names the last entry and 4 is refused.
    return &interfaces_[data->Reserved - 1];
}

} // namespace platform::simulated
