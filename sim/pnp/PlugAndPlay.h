#pragma once

#include "sim/audio/AudioEndpoints.h"
#include "sim/bus/HidBus.h"
#include "sim/devices/Completions.h"
#include "sim/devices/DeviceList.h"
#include "sim/devices/DeviceSetup.h"
#include "sim/machine/Clock.h"
#include "sim/machine/MachineWorker.h"
#include "sim/pnp/DeviceTree.h"
#include "sim/pnp/PnpObserver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The plug and play manager: devices arrive in the device tree and leave it (plugged in or out,
// leaving or re-enumerating by their chips' doing, safe removals), and the observer is told.
// The news goes out from a thread of its own, in order: the worker never waits for a window to
// take it, as a real device never waits for the system's notifications.
class PlugAndPlay {
public:
    PlugAndPlay(Clock& clock, DeviceList& devices, HidBus& bus, MachineWorker& worker,
                AudioEndpoints& audio);

    // Throws ScenarioError when its location clashes with another device's.
    void addDevice(DeviceSetup setup);
    void plug(const std::string& name);
    void unplug(const std::string& name);
    // The query-remove sequence of a safe removal: the watchers of the device's handles are
    // asked; when one refuses or a handle is still open afterwards, they are told that the
    // removal failed and the device stays (false); otherwise the device leaves (true).
    bool requestRemoval(const std::string& name);
    // Plug and play events go to `observer` from now on; null: to nobody.
    void setPnpObserver(PnpObserver* observer);
    // True as soon as no driver installation is pending; false when `timeoutUs` of machine
    // time passed first (no time-out: wait as long as it takes).
    bool waitForNoPendingInstalls(std::optional<std::int64_t> timeoutUs) const;

    DeviceTree deviceTree() const;
    std::optional<DeviceNode> node(std::uint32_t handle) const;
    std::optional<DeviceNode> findInstance(std::wstring_view instanceId) const;

    // A chip's side, on the worker: the device drops off the bus, or comes back after `awayUs`
    // presenting `next`.
    void unplug(Device& device);
    void reEnumerate(Device& device, UsbDescription next, std::int64_t awayUs);
    // With the lock held, once the device's chip handled its report: a device set to leave, or
    // to be asked for its removal, after so many reports does so.
    void reportHandledLocked(Device& device, Completions& completions);

    // The machine stops its threads in this order: removals in progress may still use the
    // worker, and the worker gives news to the announcer.
    void stopRequestingRemovals();
    void stopAnnouncing();
    // Whether the calling thread is one of plug and play's own.
    bool isOwnThread() const;

private:
    // `wanted`, checked against the other devices' places, or the lowest free root-hub port.
    UsbLocation freeLocation(const std::optional<UsbLocation>& wanted) const;
    void plugLocked(Device& device);
    void unplugLocked(Device& device, Completions& completions);
    // Returns once the news given to the announcer so far has gone out.
    void awaitAnnouncements();

    Clock& clock_;
    DeviceList& devices_;
    HidBus& bus_;
    MachineWorker& worker_;
    AudioEndpoints& audio_;
    // These three are guarded by the device list's lock.
    DeviceTree tree_;
    std::int64_t installsPendingUntilUs_ = 0;
    PnpObserver* observer_ = nullptr;
    // Tells the observer, in order.
    MachineWorker announcer_;
    // Asks for devices' safe removals, as a user would: apart from the worker, since a removal
    // query waits for the device's holders, which may be waiting for the worker.
    MachineWorker removalRequester_;
};

} // namespace sim
