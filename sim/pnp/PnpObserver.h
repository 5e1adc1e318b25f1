#pragma once

#include <cstdint>

namespace sim {

class Device;
struct DeviceInterface;

// Told of plug and play as the system's plug and play manager tells registered windows:
// interfaces that arrive and leave, and the events of the handles opened on a device. Called
// without the machine's lock: arrivals, removals and completed removals one at a time on a
// thread of the machine's own (a plug, unplug or removal made from outside returns once they
// are told), the queries of a removal on the thread that asked for it.
class PnpObserver {
public:
    enum class HandleEvent { QueryRemove, QueryRemoveFailed, RemoveComplete };

    virtual void interfaceArrived(const DeviceInterface& entry) = 0;
    virtual void interfaceRemoved(const DeviceInterface& entry) = 0;
    // For the handles opened on this plug-in of `device`; false when a watcher refused.
    virtual bool handleEvent(HandleEvent event, const Device& device, std::uint64_t generation) = 0;

protected:
    ~PnpObserver() = default;
};

} // namespace sim
