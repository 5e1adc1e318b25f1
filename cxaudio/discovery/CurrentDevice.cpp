/*
 * Forwards the library's free functions to one CxDeviceHolder shared by the whole process, so a
 * connect through any of them replaces what an earlier one kept. The holder releases only its own
 * reference; one that a caller got from connecting remains the caller's to release.
 */
#include "cxaudio/discovery/CurrentDevice.h"

#include "cxaudio/core/StatusCode.h"
#include "cxaudio/discovery/CxDeviceHolder.h"

namespace cxaudio {
namespace {

// Never destroyed: a device still held at exit is not closed after the system's own objects
// are gone.
CxDeviceHolder& currentDevice() {
    // Built on first use. The language guards this construction against several threads, but the
    // calls made on the holder take no lock.
    static auto* holder = new CxDeviceHolder;
    return *holder;
}

} // namespace

CxAudioHidDevice* ConnectAnyDevice(std::int32_t* status) {
    return currentDevice().ConnectAny(status);
}

CxAudioHidDevice* ConnectDeviceByIds(std::uint16_t vendorId, std::uint16_t productId,
                                     std::int32_t* status) {
    return currentDevice().ConnectByIds(vendorId, productId, status);
}

CxAudioHidDevice* ConnectDeviceByType(std::int32_t deviceType, std::int32_t* status) {
    return currentDevice().ConnectByType(deviceType, status);
}

CxAudioHidDevice* ConnectDeviceByPath(const WCHAR* path, std::uint16_t vendorId,
                                      std::uint16_t productId, std::int32_t* status) {
    return currentDevice().ConnectByPath(path, vendorId, productId, status);
}

std::int32_t DisconnectDevice() {
    currentDevice().Disconnect();
    return StatusOk;
}

// Adds no reference, unlike the connect functions, so the caller must not release what it gets
// here.
CxAudioHidDevice* GetConnectedDevice() {
    return currentDevice().Device();
}

std::int32_t IsConnectedDevice(const CxAudioHidDevice* device) {
    return currentDevice().Holds(device) ? 1 : 0;
}

std::int32_t IsDeviceConnected() {
    return currentDevice().Device() ? 1 : 0;
}

} // namespace cxaudio
