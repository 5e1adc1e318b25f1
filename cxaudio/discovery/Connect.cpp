/*
 * Runs a DeviceSearch for a request and passes on its device and outcome; the overload with
 * separate IDs only packs them into a request.
 */
#include "cxaudio/discovery/Connect.h"

#include "cxaudio/discovery/DeviceSearch.h"

namespace cxaudio {

CxAudioHidDevice* Connect(std::int32_t deviceType, std::uint16_t vendorId, std::uint16_t productId,
                          std::int32_t* status) {
    return Connect(DeviceRequest{deviceType, vendorId, productId}, status);
}

CxAudioHidDevice* Connect(const DeviceRequest& request, std::int32_t* status) {
    DeviceSearch search(request);
    std::int32_t outcome = 0;
    CxAudioHidDevice* device = search.Run(outcome);
    // This reference is the caller's, separate from the one the slot releases.
    if (device)
        device->AddRef();
    if (status)
        *status = outcome;
    return device;
}

} // namespace cxaudio
