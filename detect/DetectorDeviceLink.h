#pragma once

#include "detect/DeviceDetectorListener.h"
#include "hid/AbstractHidDevice.h"
#include "hid/HandleSource.h"
#include "platform/KernelObjects.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

class DeviceDetector;
class DeviceInstance;
struct DeviceIdInfo;

namespace detect {

// A device opened through a detector, kept on the handle the detector holds for it. The link
// listens to the detector itself and passes every callback on. For a removal query the detector
// closes the device's handle, and when the removal then fails it opens the device again under a
// new handle: the link takes the old handle from the device once no request uses it, lets its
// requests wait a while, and lends them the new one, so no handle is used after its close or
// closed twice. The link is the only one that opens devices through its detector.
class DetectorDeviceLink : public DeviceDetectorListener,
                           public hid::HandleSource,
                           public std::enable_shared_from_this<DetectorDeviceLink> {
public:
    explicit DetectorDeviceLink(std::shared_ptr<DeviceDetector> detector);

    // Subscribes the link to the detector; `next` hears every callback after the link.
    bool subscribe(DeviceDetectorListener* next, DeviceIdInfo* ids, unsigned count);

    // Opens `instance` through the detector for reading and writing, shared; null when it does
    // not open, or while the device opened before is still in use. Closing the device stops the
    // detector's watch before the handle is closed.
    std::shared_ptr<hid::AbstractHidDevice> open(const DeviceInstance* instance);
    // True once the detector has reported `instance` removed: a queued arrival of it is stale.
    bool hasLeft(const DeviceInstance* instance);
    // While set, the system's requests to remove the opened device are refused.
    void refuseRemoval(bool refuse);

    // The detector's callbacks, from its notification thread.
    void OnDeviceArrival(DeviceInstance* instance) override;
    void OnDeviceRemoval(DeviceInstance* instance) override;
    void OnDeviceHandleChange(DeviceInstance* instance, void* oldHandle, void* newHandle) override;
    bool OnDeviceQueryRemove(DeviceInstance* instance) override;
    void OnDeviceEnumerationComplete(unsigned count) override;

    // The device's handle, lent to its requests.
    HANDLE beginUse() override;
    void endUse() override;
    HANDLE current() const override;
    bool close() override;

private:
    enum class State {
        // No device.
        Idle,
        // Between asking the detector for a handle and holding it in a device.
        Opening,
        // A removal query took the handle before a device held it: the open fails.
        LostWhileOpening,
        // The device's requests use `handle`.
        Holding,
        // A removal query took the handle; requests wait for a successor until `successorDue`,
        // and one that comes later is still taken.
        AwaitingSuccessor,
        // The device left while it waited: no successor comes.
        Gone,
        // The device is being closed: a successor is not taken any more.
        Releasing,
    };

    // The detector takes `given` for a removal query.
    void giveUp(HANDLE given, std::unique_lock<std::mutex>& lock);
    // The detector hands over `successor` to a handle taken before.
    void takeSuccessor(HANDLE given, HANDLE successor);
    // The detector opened a successor that no device takes.
    void discard(HANDLE successor);

    std::shared_ptr<DeviceDetector> detector;
    DeviceDetectorListener* next = nullptr;
    mutable std::mutex mutex;
    State state = State::Idle;
    // The device's handle while Holding or Releasing; the lost one while LostWhileOpening.
    HANDLE handle = INVALID_HANDLE_VALUE;
    const DeviceInstance* instance = nullptr;
    bool removalRefused = false;
    std::chrono::steady_clock::time_point successorDue;
    std::condition_variable handoverSettled;
    // Requests using the handle now.
    int users = 0;
    std::condition_variable usersDone;
    // Closed by the detector; a successor it opens for one of them belongs to the link.
    std::set<HANDLE> givenUp;
    // Removed instances; the detector keeps them until it unsubscribes, so no address is reused.
    std::set<const DeviceInstance*> departed;
};

} // namespace detect
