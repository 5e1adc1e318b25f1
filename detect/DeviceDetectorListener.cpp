/*
 * Gives every callback a default, so a listener overrides just those it needs; one that ignores
 * removal queries consents to them, and the detector then closes the handle.
 */
#include "detect/DeviceDetectorListener.h"

DeviceDetectorListener::DeviceDetectorListener() = default;

DeviceDetectorListener::DeviceDetectorListener(const DeviceDetectorListener&) = default;

DeviceDetectorListener& DeviceDetectorListener::operator=(const DeviceDetectorListener&) = default;

void DeviceDetectorListener::OnDeviceArrival(DeviceInstance*) {}

void DeviceDetectorListener::OnDeviceRemoval(DeviceInstance*) {}

void DeviceDetectorListener::OnDeviceHandleChange(DeviceInstance*, void*, void*) {}

bool DeviceDetectorListener::OnDeviceQueryRemove(DeviceInstance*) {
    return true;
}

void DeviceDetectorListener::OnDeviceEnumerationComplete(unsigned) {}
