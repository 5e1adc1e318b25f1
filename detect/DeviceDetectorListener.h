#pragma once

#include "detect/DetectorExport.h"

class DeviceInstance;

// Receives a detector's callbacks, on the detector's own threads; each does nothing here.
// A listener returns quickly and never waits for a thread that itself uses the detector. The
// special members are defined out of line so that the executable exports them.
class SONOFLASH_DETECT_EXPORT DeviceDetectorListener {
public:
    DeviceDetectorListener();
    DeviceDetectorListener(const DeviceDetectorListener&);
    DeviceDetectorListener& operator=(const DeviceDetectorListener&);

    // A device that matches the watch list was found, at start-up or later.
    virtual void OnDeviceArrival(DeviceInstance* instance);
    // A device announced before has gone.
    virtual void OnDeviceRemoval(DeviceInstance* instance);
    // A handle from OpenDevice changed: newHandle replaces oldHandle. INVALID_HANDLE_VALUE as
    // newHandle: the detector closes oldHandle for a removal request as soon as this returns;
    // its holder stops using it and must not close it.
    virtual void OnDeviceHandleChange(DeviceInstance* instance, void* oldHandle, void* newHandle);
    // The system asks whether a device opened through the detector may be removed; false
    // refuses, and the handle stays open. True here.
    virtual bool OnDeviceQueryRemove(DeviceInstance* instance);
    // The devices present at start-up have all been looked at; count: devices held now.
    virtual void OnDeviceEnumerationComplete(unsigned count);
};
