#pragma once

// The library's free entry points around its process-wide current device, meant to be called
// from one thread. Status pointers may be null.

#include "cxaudio/device/CxAudioHidDevice.h"

#include <cstdint>

namespace cxaudio {

// Each releases the current device, connects and keeps the result as the current device; the
// caller owns one reference of what it gets.
CxAudioHidDevice* ConnectAnyDevice(std::int32_t* status);
CxAudioHidDevice* ConnectDeviceByIds(std::uint16_t vendorId, std::uint16_t productId,
                                     std::int32_t* status);
CxAudioHidDevice* ConnectDeviceByType(std::int32_t deviceType, std::int32_t* status);
// The device at the HID interface `path` (compared ignoring case), if it has these IDs.
CxAudioHidDevice* ConnectDeviceByPath(const WCHAR* path, std::uint16_t vendorId,
                                      std::uint16_t productId, std::int32_t* status);

// Releases the current device; returns 0.
std::int32_t DisconnectDevice();
CxAudioHidDevice* GetConnectedDevice();
// 1 if `device` is the current device.
std::int32_t IsConnectedDevice(const CxAudioHidDevice* device);
// 1 if there is a current device.
std::int32_t IsDeviceConnected();

} // namespace cxaudio
