#pragma once

// One search of the present HID interfaces for a Conexant chip: the first interface that
// identifies as the device asked for becomes a device object, and the further interfaces of
// the same device join it.

#include "cxaudio/device/CxAudioHidDevice.h"
#include "cxaudio/discovery/InterfaceIdentification.h"
#include "platform/DeviceManagement.h"

#include <cstdint>

namespace cxaudio {

class DeviceSearch {
public:
    explicit DeviceSearch(const DeviceRequest& request);
    DeviceSearch(const DeviceSearch&) = delete;
    DeviceSearch& operator=(const DeviceSearch&) = delete;
    ~DeviceSearch();

    // The device found, holding one reference, or null with the status saying why.
    CxAudioHidDevice* Run(std::int32_t& status);

private:
    // False once the enumeration ends, normally or not.
    bool VisitInterface(HDEVINFO set, DWORD index);
    void VisitPath(const WCHAR* path);
    bool IsRequestedPath(const WCHAR* path) const;
    // Keeps the interface; false when it is not kept.
    bool KeepInterface(const WCHAR* path, CxHidInterface& record, bool identified);
    bool OpenForReports(const WCHAR* path, CxHidInterface& record, bool overlapped);

    DeviceRequest request_;
    GUID hidGuid_{};
    HANDLE mutex_ = nullptr;
    CxAudioHidDevice* device_ = nullptr;
    std::int32_t status_ = 0;
};

} // namespace cxaudio
