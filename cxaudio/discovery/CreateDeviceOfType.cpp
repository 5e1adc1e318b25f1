/*
 * Maps a device type to the class that serves it and builds the object on the heap, passing the
 * same two arguments to each class. A new family needs its own case and include here; without them
 * its type ends in the default and gives null.
 */
#include "cxaudio/discovery/CreateDeviceOfType.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/cx20805/CxAudioHidDev20805.h"
#include "cxaudio/families/CxAudioHidDev20562.h"
#include "cxaudio/families/CxAudioHidDev2070x.h"
#include "cxaudio/families/CxAudioHidDev2076x.h"
#include "cxaudio/families/CxAudioHidDev2077x.h"
#include "cxaudio/families/CxAudioHidDev2085x.h"
#include "cxaudio/families/CxAudioHidDev2089x.h"

#include <new>

namespace cxaudio {

CxAudioHidDevice* CreateDeviceOfType(std::int32_t deviceType, std::uint32_t deviceFlags,
                                     const CxHidInterface& mainInterface) {
    switch (deviceType) {
    case DeviceType20562:
        // The nothrow form gives null where plain new would throw std::bad_alloc. It covers only
        // the allocation: an exception thrown by a constructor would still reach the caller.
        return new (std::nothrow) CxAudioHidDev20562(deviceFlags, mainInterface);
    case DeviceType2070x:
        return new (std::nothrow) CxAudioHidDev2070x(deviceFlags, mainInterface);
    case DeviceType2077x:
        return new (std::nothrow) CxAudioHidDev2077x(deviceFlags, mainInterface);
    case DeviceType2076x:
        return new (std::nothrow) CxAudioHidDev2076x(deviceFlags, mainInterface);
    case DeviceType2085x:
        return new (std::nothrow) CxAudioHidDev2085x(deviceFlags, mainInterface);
    case DeviceType2089x:
        return new (std::nothrow) CxAudioHidDev2089x(deviceFlags, mainInterface);
    case DeviceType20805:
        return new (std::nothrow) CxAudioHidDev20805(deviceFlags, mainInterface);
    // The caller cannot tell this null from that of a failed allocation.
    default:
        return nullptr;
    }
}

} // namespace cxaudio
