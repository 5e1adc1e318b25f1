#include "detect/DetectorDeviceLink.h"

#include "detect/DeviceDetector.h"
#include "hid/WindowsHidDevice.h"

#include <utility>

namespace {

constexpr int readWrite = 3;

} // namespace

DetectorDeviceLink::DetectorDeviceLink(std::shared_ptr<DeviceDetector> detector)
    : detector(std::move(detector)) {}

std::shared_ptr<WindowsHidDevice> DetectorDeviceLink::open(const DeviceInstance* opened) {
    {
        std::lock_guard guard(mutex);
        if (device || opening)
            return nullptr;
        opening = true;
    }
    // Not under the link's lock, which the detector's callbacks take under the detector's lock.
    const HANDLE handle = detector->OpenDevice(opened, readWrite, readWrite, nullptr, 0);
    std::lock_guard guard(mutex);
    opening = false;
    // A removal query that came before a device held the handle has closed it already.
    const HANDLE lost = std::exchange(lostWhileOpening, INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE || handle == lost)
        return nullptr;
    auto created = std::shared_ptr<WindowsHidDevice>(
        new WindowsHidDevice(handle),
        [link = shared_from_this()](WindowsHidDevice* released) { link->release(released); });
    device = created.get();
    instance = opened;
    releasing = false;
    deviceWaiting = false;
    return created;
}

void DetectorDeviceLink::handleChanged(HANDLE oldHandle, HANDLE newHandle) {
    std::lock_guard guard(mutex);
    if (newHandle == INVALID_HANDLE_VALUE) {
        if (device && device->giveUpHandle(oldHandle)) {
            givenUp.insert(oldHandle);
            deviceWaiting = true;
        } else if (!device && opening) {
            // Taken before a device holds it: the open fails and a successor is discarded.
            givenUp.insert(oldHandle);
            lostWhileOpening = oldHandle;
        }
        return;
    }
    if (givenUp.erase(oldHandle) == 0)
        return;
    if (device && !releasing && device->adoptHandle(newHandle))
        deviceWaiting = false;
    else
        discard(newHandle);
}

void DetectorDeviceLink::discard(HANDLE successor) {
    detector->CloseDevice(successor);
    CloseHandle(successor);
}

void DetectorDeviceLink::deviceRemoved(const DeviceInstance* removed) {
    std::lock_guard guard(mutex);
    departed.insert(removed);
    // A device that holds its handle may be inside a request that waits for the same removal.
    if (!device || removed != instance || !deviceWaiting)
        return;
    // The removal ended the detector's watches of the device: no successor comes.
    givenUp.clear();
    deviceWaiting = false;
    device->endHandover();
}

bool DetectorDeviceLink::hasLeft(const DeviceInstance* instance) {
    std::lock_guard guard(mutex);
    return departed.count(instance) != 0;
}

void DetectorDeviceLink::release(WindowsHidDevice* opened) {
    {
        std::lock_guard guard(mutex);
        releasing = true;
    }
    // A handle the detector closes meanwhile has been given up by the device, which then
    // closes nothing; a successor that follows is discarded.
    detector->CloseDevice(opened->nativeHandle());
    {
        std::lock_guard guard(mutex);
        device = nullptr;
        instance = nullptr;
    }
    opened->close();
    delete opened;
}
