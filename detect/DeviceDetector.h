#pragma once

#include "detect/DetectorExport.h"
#include "detect/DeviceIdInfo.h"
#include "detect/DeviceInstance.h"

class DeviceDetectorListener;

// Watches the system for devices of given vendor and product IDs, tells its listener when one
// arrives, leaves or gets a new handle, and opens the devices it holds. This base refuses
// everything; Create returns the system's detector. The special members are defined out of
// line so that the executable exports them.
class SONOFLASH_DETECT_EXPORT DeviceDetector {
public:
    DeviceDetector(const DeviceDetector&);
    DeviceDetector& operator=(const DeviceDetector&);
    virtual ~DeviceDetector();

    // Copies the `count` entries of the watch list and starts watching; true when watching.
    virtual bool Subscribe(DeviceDetectorListener* listener, DeviceIdInfo* ids, unsigned count);
    // Stops watching and deletes every instance it holds, without removal callbacks.
    virtual void Unsubscribe();
    // Opens a device the detector holds (access and share: bit 0 read, bit 1 write) and
    // watches the handle for removal requests; INVALID_HANDLE_VALUE when it cannot.
    virtual void* OpenDevice(const DeviceInstance* instance, int access, int share,
                             void* securityAttributes, unsigned long flagsAndAttributes);
    // Stops watching a handle from OpenDevice; the handle stays open.
    virtual void CloseDevice(void* handle);

    static DeviceDetector* Create();
    // Ignores null.
    static void Destroy(DeviceDetector* detector);

protected:
    DeviceDetector();

    DeviceDetectorListener* listener = nullptr;
};
