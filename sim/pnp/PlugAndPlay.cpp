/*
 * Moves devices in and out of the device tree and tells the observer about it. State changes
 * happen under the device list's lock, in plugLocked and unplugLocked, which queue the news on the
 * announcer thread. Completions gathered under that lock run after it is released. Calls that name
 * a device then wait for the announcer, so the news has gone out when they return; a chip's own
 * unplug or re-enumeration does not wait. The device's generation, raised at each plugging, tells
 * one stay on the bus from the next.
 */
#include "sim/pnp/PlugAndPlay.h"

#include "sim/pnp/PnpEnumerator.h"
#include "sim/scenario/ScenarioError.h"

#include <algorithm>
#include <future>

namespace sim {
namespace {

// The interfaces of `before` that `after` no longer has.
std::vector<DeviceInterface> missingFrom(const std::vector<DeviceInterface>& before,
                                         const std::vector<DeviceInterface>& after) {
    std::vector<DeviceInterface> missing;
    for (const auto& entry : before) {
        // Interfaces are matched by path alone, and the result keeps the order of `before`.
        if (std::ranges::find(after, entry.path, &DeviceInterface::path) == after.end())
            missing.push_back(entry);
    }
    return missing;
}

} // namespace

PlugAndPlay::PlugAndPlay(Clock& clock, DeviceList& devices, HidBus& bus, MachineWorker& worker,
                         AudioEndpoints& audio)
    : clock_(clock)
    , devices_(devices)
    , bus_(bus)
    , worker_(worker)
    , audio_(audio)
    , announcer_(clock, MachineWorker::Hold::untilStarted)
    , removalRequester_(clock, MachineWorker::Hold::untilStarted) {}

void PlugAndPlay::addDevice(DeviceSetup setup) {
    {
        std::lock_guard lock(devices_.mutex());
        // Read before the setup is moved into the device below.
        const bool plugged = setup.plugged;
        // Found before the device joins the list, so that it is not compared with itself and a
        // clash leaves the list and tree unchanged.
        const UsbLocation location = freeLocation(setup.location);
        Device& device =
            devices_.add(std::make_unique<Device>(bus_, *this, std::move(setup), location));
        // Only for its side effect: a device's hub is there whether the device is plugged or not.
        tree_.hubOf(location);
        if (plugged)
            plugLocked(device);
        else
            audio_.deviceLeft(device.name);
    }
    // Waits with the lock released: an observer taking the news may ask for the tree, which needs
    // that lock.
    awaitAnnouncements();
}

void PlugAndPlay::plug(const std::string& name) {
    {
        std::lock_guard lock(devices_.mutex());
        Device& device = devices_.named(name);
        if (!device.plugged)
            plugLocked(device);
    }
    awaitAnnouncements();
}

void PlugAndPlay::unplug(const std::string& name) {
    // The completions of the device's requests run inside this call, before the wait for the news.
    unplug(devices_.named(name));
    awaitAnnouncements();
}

bool PlugAndPlay::requestRemoval(const std::string& name) {
    Device& device = devices_.named(name);
    // The query comes after the news of the device's arrival.
    awaitAnnouncements();
    PnpObserver* observer = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(devices_.mutex());
        if (!device.plugged)
            return false;
        observer = observer_;
        // Remembers which stay on the bus the query is about. If the device is replugged during
        // the query, 4 has become 5 and the removal is dropped below.
        generation = device.generation;
    }
    using Event = PnpObserver::HandleEvent;
    // Asked without the lock, since the watchers may close their handles in answer. Without an
    // observer nobody objects.
    const bool granted = !observer || observer->handleEvent(Event::QueryRemove, device, generation);
    Completions completions;
    bool refused = false;
    {
        std::lock_guard lock(devices_.mutex());
        // A device that left meanwhile has had its removal told already.
        if (!device.plugged || device.generation != generation)
            return false;
        // Open handles are checked only now, after the watchers had their chance to close them.
        refused = !granted || device.vetoesRemoval || device.hasOpenHandles();
        device.removalRequests.emplace_back(refused ? "refused" : "granted");
        if (!refused)
            unplugLocked(device, completions);
    }
    if (refused && observer)
        observer->handleEvent(Event::QueryRemoveFailed, device, generation);
    completions.run();
    awaitAnnouncements();
    return !refused;
}

void PlugAndPlay::reportHandledLocked(Device& device, Completions& completions) {
    // Both limits may be the same number. The device then leaves here first, and the removal
    // request finds it gone unless it has been plugged in again.
    if (device.unplugAfterReports && device.reports == *device.unplugAfterReports)
        unplugLocked(device, completions);
    // Handed to another thread because requestRemoval takes the lock that is held here. The name
    // is copied for the later call.
    if (device.removalRequestAfterReports && device.reports == *device.removalRequestAfterReports)
        removalRequester_.at(clock_.nowUs(), [this, name = device.name] { requestRemoval(name); });
}

void PlugAndPlay::stopRequestingRemovals() {
    removalRequester_.stop();
}

void PlugAndPlay::stopAnnouncing() {
    announcer_.stop();
}

bool PlugAndPlay::isOwnThread() const {
    return announcer_.isCurrentThread() || removalRequester_.isCurrentThread();
}

void PlugAndPlay::awaitAnnouncements() {
    std::promise<void> delivered;
    // A marker queued behind the news: the announcer runs tasks by due time, then by arrival, so
    // earlier news is out once this one runs. The promise can be captured by reference because
    // this frame waits for it. On the announcer's own thread this would wait for itself.
    announcer_.at(clock_.nowUs(), [&delivered] { delivered.set_value(); });
    delivered.get_future().wait();
}

void PlugAndPlay::setPnpObserver(PnpObserver* observer) {
    std::lock_guard lock(devices_.mutex());
    observer_ = observer;
}

bool PlugAndPlay::waitForNoPendingInstalls(std::optional<std::int64_t> timeoutUs) const {
    const std::int64_t start = clock_.nowUs();
    for (;;) {
        std::int64_t until = 0;
        {
            std::lock_guard lock(devices_.mutex());
            // Read afresh on each round, since a device plugged in during the sleep may have moved
            // the end further out.
            until = installsPendingUntilUs_;
        }
        const std::int64_t now = clock_.nowUs();
        if (now >= until)
            return true;
        if (timeoutUs && now - start >= *timeoutUs)
            return false;
        // Sleeps to the nearer of the two ends. Starting at 1000 with a time-out of 500 and
        // installs pending until 2000, it wakes at 1500 and returns false.
        clock_.sleepUntil(timeoutUs ? std::min(until, start + *timeoutUs) : until);
    }
}

DeviceTree PlugAndPlay::deviceTree() const {
    std::lock_guard lock(devices_.mutex());
    return tree_;
}

std::optional<DeviceNode> PlugAndPlay::node(std::uint32_t handle) const {
    std::lock_guard lock(devices_.mutex());
    const DeviceNode* found = tree_.node(handle);
    // Copied under the lock, as the tree's pointer may dangle after the next change.
    return found ? std::optional(*found) : std::nullopt;
}

std::optional<DeviceNode> PlugAndPlay::findInstance(std::wstring_view instanceId) const {
    std::lock_guard lock(devices_.mutex());
    const DeviceNode* found = tree_.findInstance(instanceId);
    return found ? std::optional(*found) : std::nullopt;
}

UsbLocation PlugAndPlay::freeLocation(const std::optional<UsbLocation>& wanted) const {
    std::vector<UsbLocation> taken;
    for (const auto& device : devices_.all()) {
        // Unplugged devices are compared too: a device keeps its place while it is out.
        if (wanted && wanted->clashesWith(device->location))
            throw ScenarioError(wanted->text() + " clashes with device \"" + device->name +
                                "\" at " + device->location.text());
        taken.push_back(device->location);
    }
    return wanted.value_or(firstFreeRootPort(taken));
}

void PlugAndPlay::plugLocked(Device& device) {
    ++device.generation;
    const std::size_t known = tree_.interfaces().size();
    auto enumerated = PnpEnumerator::enumerate(tree_, device.description, device.location);
    device.node = enumerated.deviceNode;
    device.collectionPaths = std::move(enumerated.collectionPaths);
    device.plugged = true;
    device.plugHistory.emplace_back(clock_.nowUs(), true);
    audio_.deviceArrived(device.name, device.description.vendorId, device.description.productId);
    // The latest end wins: with installs pending until 5000, a device plugged in at 2000 that
    // needs 1000 leaves it at 5000.
    installsPendingUntilUs_ = std::max(installsPendingUntilUs_, clock_.nowUs() + device.installUs);
    if (!observer_)
        return;
    // The tree appends, so the device's interfaces are the ones after those known before.
    std::vector<DeviceInterface> arrived(tree_.interfaces().begin() + known,
                                         tree_.interfaces().end());
    // The observer is captured by value, so queued news still goes to the one set when the device
    // arrived, which has to live until then.
    announcer_.at(clock_.nowUs(), [observer = observer_, arrived = std::move(arrived)] {
        for (const auto& entry : arrived)
            observer->interfaceArrived(entry);
    });
}

void PlugAndPlay::unplugLocked(Device& device, Completions& completions) {
    if (!device.plugged)
        return;
    device.plugged = false;
    device.plugHistory.emplace_back(clock_.nowUs(), false);
    audio_.deviceLeft(device.name);
    bus_.disconnectLocked(device, completions);
    // Copied before the removal, so that comparing it with the tree afterwards yields the
    // interfaces that went.
    const std::vector<DeviceInterface> before = tree_.interfaces();
    tree_.remove(device.node);
    device.node = 0;
    device.collectionPaths.clear();
    if (!observer_)
        return;
    // The generation is captured by value: the device may be plugged in again, with a higher one,
    // before this runs.
    announcer_.at(clock_.nowUs(), [observer = observer_, &device, generation = device.generation,
                                   removed = missingFrom(before, tree_.interfaces())] {
        observer->handleEvent(PnpObserver::HandleEvent::RemoveComplete, device, generation);
        for (const auto& entry : removed)
            observer->interfaceRemoved(entry);
    });
}

void PlugAndPlay::unplug(Device& device) {
    Completions completions;
    {
        std::lock_guard lock(devices_.mutex());
        unplugLocked(device, completions);
    }
    completions.run();
}

void PlugAndPlay::reEnumerate(Device& device, UsbDescription next, std::int64_t awayUs) {
    unplug(device);
    // The description changes only on return: a device leaving at 10000 with `awayUs` 2500 is back
    // at 12500 as `next`. The lambda is mutable so that `next` can be moved out.
    worker_.at(clock_.nowUs() + awayUs, [this, &device, next = std::move(next)]() mutable {
        std::lock_guard lock(devices_.mutex());
        device.description = std::move(next);
        plugLocked(device);
    });
}

} // namespace sim
