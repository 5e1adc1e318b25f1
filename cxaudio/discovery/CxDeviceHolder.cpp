/*
 * Keeps one reference to a device for its slot. The public connect methods only fill in a request;
 * ConnectTo does the work and Disconnect gives the reference back, also on destruction.
 */
#include "cxaudio/discovery/CxDeviceHolder.h"

#include "cxaudio/discovery/Connect.h"

namespace cxaudio {

CxDeviceHolder::~CxDeviceHolder() {
    Disconnect();
}

CxAudioHidDevice* CxDeviceHolder::ConnectAny(std::int32_t* status) {
    return ConnectTo({}, status);
}

CxAudioHidDevice* CxDeviceHolder::ConnectByIds(std::uint16_t vendorId, std::uint16_t productId,
                                               std::int32_t* status) {
    return ConnectTo({-1, vendorId, productId}, status);
}

CxAudioHidDevice* CxDeviceHolder::ConnectByType(std::int32_t deviceType, std::int32_t* status) {
    return ConnectTo({deviceType, 0, 0}, status);
}

CxAudioHidDevice* CxDeviceHolder::ConnectByPath(const WCHAR* path, std::uint16_t vendorId,
                                                std::uint16_t productId, std::int32_t* status) {
    return ConnectTo({-1, vendorId, productId, path}, status);
}

CxAudioHidDevice* CxDeviceHolder::ConnectTo(const DeviceRequest& request, std::int32_t* status) {
    // Comes before the search, so a failed connect leaves the slot empty and does not bring the
    // old device back.
    Disconnect();
    // Of the two references Connect provides, the slot keeps one and the returned pointer carries
    // the other.
    device_ = Connect(request, status);
    return device_;
}

void CxDeviceHolder::Disconnect() {
    if (device_)
        device_->Release();
    // Keeps a later call, or the destructor, from releasing the same reference twice.
    device_ = nullptr;
}

CxAudioHidDevice* CxDeviceHolder::Device() const {
    return device_;
}

bool CxDeviceHolder::Holds(const CxAudioHidDevice* device) const {
    // Without the null test, an empty slot would claim to hold a null device.
    return device && device == device_;
}

} // namespace cxaudio
