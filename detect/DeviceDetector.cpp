/*
 * Supplies the inert base detector and the factory pair: what Create allocates belongs to the
 * caller, and Destroy deletes it through the virtual destructor, so the Windows detector's own
 * clean-up runs and ends its threads.
 */
#include "detect/DeviceDetector.h"

#include "detect/DeviceDetectorWindows.h"

DeviceDetector::DeviceDetector() = default;

DeviceDetector::DeviceDetector(const DeviceDetector&) = default;

DeviceDetector& DeviceDetector::operator=(const DeviceDetector&) = default;

DeviceDetector::~DeviceDetector() = default;

bool DeviceDetector::Subscribe(DeviceDetectorListener*, DeviceIdInfo*, unsigned) {
    return false;
}

void DeviceDetector::Unsubscribe() {}

void* DeviceDetector::OpenDevice(const DeviceInstance*, int, int, void*, unsigned long) {
    return INVALID_HANDLE_VALUE;
}

void DeviceDetector::CloseDevice(void*) {}

DeviceDetector* DeviceDetector::Create() {
    return new detect::DeviceDetectorWindows;
}

void DeviceDetector::Destroy(DeviceDetector* detector) {
    delete detector;
}
