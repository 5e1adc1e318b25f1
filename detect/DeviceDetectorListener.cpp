#include "detect/DeviceDetectorListener.h"

void DeviceDetectorListener::OnDeviceArrival(DeviceInstance*) {}

void DeviceDetectorListener::OnDeviceRemoval(DeviceInstance*) {}

void DeviceDetectorListener::OnDeviceHandleChange(DeviceInstance*, void*, void*) {}

void DeviceDetectorListener::OnDeviceEnumerationComplete(unsigned) {}
