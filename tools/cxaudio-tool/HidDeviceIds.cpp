/*
 * Walks the present HID interfaces with the Windows SetupAPI and takes the IDs from the text of
 * each device path, so no device is opened here. Interfaces whose path cannot be fetched or names
 * no IDs are skipped.
 */
#include "tools/cxaudio-tool/HidDeviceIds.h"

#include "cxaudio/core/Log.h"
#include "cxaudio/discovery/InterfaceDetail.h"
#include "platform/DeviceManagement.h"
#include "platform/HidClassDriver.h"

#include <algorithm>
#include <cwchar>
#include <optional>

namespace {

using Ids = std::pair<std::uint16_t, std::uint16_t>;

// The texts are matched by position, so their order must follow that of InterfaceDetail::Texts.
const cxaudio::InterfaceDetail::Texts detailTexts = {
    cxaudio::LogConnection,
    cxaudio::LogConnectionError,
    "Tool::SetupDiGetDeviceInterfaceDetail #1",
    "Tool::SetupDiGetDeviceInterfaceDetail #1",
    "Tool::SetupDiGetDeviceInterfaceDetail #1",
    nullptr,
    "Tool::SetupDiGetDeviceInterfaceDetail (no memory)",
    "Tool::SetupDiGetDeviceInterfaceDetail #2",
    "Tool::SetupDiGetDeviceInterfaceDetail #2",
};

// The IDs a device path names as "vid_xxxx&pid_xxxx"; nothing for a path without them.
std::optional<Ids> idsInPath(const WCHAR* path) {
    const WCHAR* vid = std::wcsstr(path, L"vid_");
    unsigned vendorId = 0;
    unsigned productId = 0;
    // At most four digits are read per ID, so both fit 16 bits: "vid_12ab&pid_00cd" gives 0x12AB
    // and 0x00CD. The search is case-sensitive.
    if (!vid || std::swscanf(vid, L"vid_%4x&pid_%4x", &vendorId, &productId) != 2)
        return std::nullopt;
    return Ids{static_cast<std::uint16_t>(vendorId), static_cast<std::uint16_t>(productId)};
}

} // namespace

std::vector<Ids> presentHidDeviceIds() {
    GUID hidGuid{};
    HidD_GetHidGuid(&hidGuid);
    const HDEVINFO set =
        SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    std::vector<Ids> found;
    // A failed query looks to the caller like a system without HID devices.
    if (set == INVALID_HANDLE_VALUE)
        return found;
    SP_DEVICE_INTERFACE_DATA data{};
    // SetupAPI requires the structure's size to be set before the call.
    data.cbSize = sizeof data;
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &data);
         ++index) {
        cxaudio::InterfaceDetail detail(detailTexts);
        if (detail.Fetch(set, data) != cxaudio::InterfaceDetail::Outcome::Fetched)
            continue;
        const std::optional<Ids> ids = idsInPath(detail.Path());
        // One device can have several interfaces with the same IDs; the first one fixes the pair's
        // place.
        if (ids && std::find(found.begin(), found.end(), *ids) == found.end())
            found.push_back(*ids);
    }
    // Fetch() above uses the set, so it is released after the loop.
    SetupDiDestroyDeviceInfoList(set);
    return found;
}
