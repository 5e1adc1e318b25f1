#pragma once

#include "platform/KernelObjects.h"

#include <memory>
#include <mutex>
#include <set>

class DeviceDetector;
class DeviceInstance;
class WindowsHidDevice;

// A device opened through a detector, kept on the handle the detector holds for it. For a
// removal query the detector closes the device's handle, and when the removal then fails it
// opens the device again under a new handle: the device lets go of the old handle without
// closing it and takes the new one, so no handle is used after its close or closed twice.
// The link is the only one that opens devices through its detector.
class DetectorDeviceLink : public std::enable_shared_from_this<DetectorDeviceLink> {
public:
    explicit DetectorDeviceLink(std::shared_ptr<DeviceDetector> detector);

    // Opens `instance` through the detector for reading and writing, shared; null when it does
    // not open, or while the device opened before is still in use. The device's deleter stops
    // the detector's watch before it closes the handle.
    std::shared_ptr<WindowsHidDevice> open(const DeviceInstance* instance);

    // The detector's handle change, from its notification thread.
    void handleChanged(HANDLE oldHandle, HANDLE newHandle);
    // The detector's removal of an instance, from its notification thread.
    void deviceRemoved(const DeviceInstance* instance);
    // True once the detector has reported `instance` removed: a queued arrival of it is stale.
    bool hasLeft(const DeviceInstance* instance);

private:
    void release(WindowsHidDevice* opened);
    // The detector opened a successor that no device takes.
    void discard(HANDLE successor);

    std::shared_ptr<DeviceDetector> detector;
    std::mutex mutex;
    WindowsHidDevice* device = nullptr;
    const DeviceInstance* instance = nullptr;
    // Closed by the detector; a successor it opens for one of them belongs to the link.
    std::set<HANDLE> givenUp;
    // The device has given up its handle and waits for the successor.
    bool deviceWaiting = false;
    // Between asking the detector for a handle and holding it in a device.
    bool opening = false;
    HANDLE lostWhileOpening = INVALID_HANDLE_VALUE;
    // The device is being released: a successor is not taken any more.
    bool releasing = false;
    // Removed instances; the detector keeps them until it unsubscribes, so no address is reused.
    std::set<const DeviceInstance*> departed;
};
