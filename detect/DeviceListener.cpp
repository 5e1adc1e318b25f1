/*
 * Forwards the detector's callbacks as signals in the calling thread, so a directly connected
 * receiver finishes before the callback returns.
 */
#include "detect/DeviceListener.h"

#include "platform/ThreadHandOver.h"

namespace detect {

DeviceListener::DeviceListener(QObject* parent)
    : QObject(parent) {}

void DeviceListener::OnDeviceArrival(DeviceInstance* instance) {
    // Must precede the emit: a receiver in another thread may start on the instance as soon as the
    // signal is queued.
    platform::handOver(instance);
    emit deviceArrived(instance);
}

void DeviceListener::OnDeviceRemoval(DeviceInstance* instance) {
    emit deviceRemoved(instance);
}

void DeviceListener::OnDeviceHandleChange(DeviceInstance* instance, void* oldHandle,
                                          void* newHandle) {
    emit deviceHandleChanged(instance, oldHandle, newHandle);
}

void DeviceListener::OnDeviceEnumerationComplete(unsigned count) {
    emit deviceEnumerationComplete(static_cast<int>(count));
}

} // namespace detect
