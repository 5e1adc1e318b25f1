#include "detect/UsbLocation.h"

#include "detect/DeviceIdentification.h"
#include "platform/DeviceManagement.h"
#include "platform/HidClassDriver.h"

#include <vector>

namespace detect {

namespace {

// Far more than the few paths of a node take; a larger size is not believed.
constexpr ULONG largestLocationPaths = 64 * 1024;

// The first of the node's location paths: the size asked first, the answer checked to be a
// list of whole characters within that size.
std::wstring firstLocationPath(DEVINST node) {
    DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
    ULONG size = 0;
    if (CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_LocationPaths, &type, nullptr, &size, 0) !=
            CR_BUFFER_SMALL ||
        type != DEVPROP_TYPE_STRING_LIST || size == 0 || size > largestLocationPaths ||
        size % sizeof(WCHAR) != 0)
        return {};
    // One character more than the list, never written: the first path always ends.
    std::vector<WCHAR> list(size / sizeof(WCHAR) + 1, L'\0');
    ULONG room = size;
    if (CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_LocationPaths, &type,
                                 reinterpret_cast<PBYTE>(list.data()), &room, 0) != CR_SUCCESS ||
        type != DEVPROP_TYPE_STRING_LIST)
        return {};
    return std::wstring(list.data());
}

} // namespace

std::wstring usbLocationOfInterface(const std::wstring& devicePath) {
    GUID hid{};
    HidD_GetHidGuid(&hid);
    DeviceInstance instance;
    if (!identifyDevice(hid, devicePath, instance))
        return {};
    return usbLocationOfDevice(instance.usbDeviceId);
}

std::wstring usbLocationOfDevice(const std::wstring& usbDeviceId) {
    // An empty ID would locate the root of the tree.
    if (usbDeviceId.empty())
        return {};
    std::wstring id = usbDeviceId;
    DEVINST node = 0;
    if (CM_Locate_DevNodeW(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS)
        return {};
    return firstLocationPath(node);
}

} // namespace detect
