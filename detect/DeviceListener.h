#pragma once

#include "detect/DeviceDetectorListener.h"
#include "detect/DeviceInstance.h"

#include <QMetaType>
#include <QObject>

namespace detect {

// Turns a detector's callbacks into Qt signals, emitted in the detector's thread; receivers in
// other threads get them queued. An instance a signal names stays valid until the detector
// unsubscribes, so a receiver may still read it after the device has gone. An arrival hands the
// instance over (platform/ThreadHandOver.h): a receiver takes it over before reading it.
class DeviceListener : public QObject, public DeviceDetectorListener {
    Q_OBJECT

public:
    explicit DeviceListener(QObject* parent);

    void OnDeviceArrival(DeviceInstance* instance) override;
    void OnDeviceRemoval(DeviceInstance* instance) override;
    void OnDeviceHandleChange(DeviceInstance* instance, void* oldHandle, void* newHandle) override;
    void OnDeviceEnumerationComplete(unsigned count) override;

signals:
    void deviceArrived(DeviceInstance* instance);
    void deviceRemoved(DeviceInstance* instance);
    void deviceHandleChanged(DeviceInstance* instance, void* oldHandle, void* newHandle);
    void deviceEnumerationComplete(int count);
};

} // namespace detect

Q_DECLARE_METATYPE(DeviceInstance*)
