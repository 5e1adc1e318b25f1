#pragma once

// A slot for one connected device: connecting releases the device held before and keeps the
// new one. The library's current device is one such holder.

#include "cxaudio/device/CxAudioHidDevice.h"
#include "cxaudio/discovery/InterfaceIdentification.h"

#include <cstdint>

namespace cxaudio {

class CxDeviceHolder {
public:
    CxDeviceHolder() = default;
    CxDeviceHolder(const CxDeviceHolder&) = delete;
    CxDeviceHolder& operator=(const CxDeviceHolder&) = delete;
    ~CxDeviceHolder();

    // Each returns the device with a reference for the caller, or null; `status` may be null.
    CxAudioHidDevice* ConnectAny(std::int32_t* status);
    CxAudioHidDevice* ConnectByIds(std::uint16_t vendorId, std::uint16_t productId,
                                   std::int32_t* status);
    CxAudioHidDevice* ConnectByType(std::int32_t deviceType, std::int32_t* status);
    // The device at `path`, if it has these IDs.
    CxAudioHidDevice* ConnectByPath(const WCHAR* path, std::uint16_t vendorId,
                                    std::uint16_t productId, std::int32_t* status);

    void Disconnect();
    CxAudioHidDevice* Device() const;
    bool Holds(const CxAudioHidDevice* device) const;

private:
    CxAudioHidDevice* ConnectTo(const DeviceRequest& request, std::int32_t* status);

    CxAudioHidDevice* device_ = nullptr;
};

} // namespace cxaudio
