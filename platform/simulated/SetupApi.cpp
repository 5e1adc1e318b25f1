// SetupAPI on the simulated machine: device information sets over its device tree.

#include "platform/DeviceManagement.h"

#include "platform/simulated/DeviceInfoSet.h"
#include "platform/simulated/GuidConversion.h"
#include "platform/simulated/Kernel.h"
#include "platform/simulated/MachineAccess.h"
#include "platform/simulated/MultiString.h"
#include "platform/simulated/ThreadState.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

using namespace platform::simulated;

namespace {

// Holds the kernel's lock for the table lookup only and hands out shared ownership, so a set that
// one call is still reading stays alive if another thread destroys its handle meanwhile. An empty
// pointer means the handle names no set; callers report that as ERROR_INVALID_HANDLE.
std::shared_ptr<DeviceInfoSet> infoSet(HDEVINFO handle) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    return kernel.deviceInfoSets.find<DeviceInfoSet>(handle);
}

// Looks up the set and its member device a call names, then lets `call` answer; the lookup
// failing is an invalid handle or parameter.
template <class Call> BOOL onMember(HDEVINFO handle, PSP_DEVINFO_DATA data, Call call) {
    const auto set = infoSet(handle);
    if (!set)
        return failWith(ERROR_INVALID_HANDLE, FALSE);
    const sim::DeviceNode* node = set->device(data);
    return node ? call(*node) : failWith(ERROR_INVALID_PARAMETER, FALSE);
}

// Leaves cbSize alone, which callers have checked before they get here. Reserved is the device's
// position in the set plus one, so the first device gets 1 and no member is ever marked with 0.
void describe(const sim::DeviceNode& node, std::size_t index, SP_DEVINFO_DATA* data) {
    data->ClassGuid = toGuid(node.setupClass);
    data->DevInst = node.handle;
    data->Reserved = index + 1;
}

// A registry property as the setup API stores it: REG_SZ, or REG_MULTI_SZ for hardware IDs.
struct Property {
    DWORD type = REG_SZ;
    std::wstring value; // with its terminating NULs
};

// Empty both for a property the device lacks and for one not handled here;
// SetupDiGetDeviceRegistryPropertyW answers either with ERROR_INVALID_DATA.
std::optional<Property> property(const sim::DeviceNode& node, DWORD which) {
    const auto text = [](const std::optional<std::wstring>& value) -> std::optional<Property> {
        if (!value)
            return std::nullopt;
        // The NUL is made part of the string so that its size() counts it: "USB" becomes 4
        // characters, reported as 8 bytes.
        return Property{REG_SZ, *value + L'\0'};
    };
    switch (which) {
    case SPDRP_DEVICEDESC:
        return text(node.description);
    case SPDRP_FRIENDLYNAME:
        return text(node.friendlyName);
    case SPDRP_ENUMERATOR_NAME:
        return text(node.enumerator);
    case SPDRP_HARDWAREID:
        // A device without hardware IDs lacks the property, rather than having an empty list.
        if (node.hardwareIds.empty())
            return std::nullopt;
        return Property{REG_MULTI_SZ, multiString(node.hardwareIds)};
    default:
        return std::nullopt;
    }
}

} // namespace

// Selects the devices before taking the kernel's lock, which covers just the insertion. Failure is
// INVALID_HANDLE_VALUE, not null, so callers must compare against that.
HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND, DWORD Flags) {
    const auto tree = MachineAccess::current()->deviceTree();
    auto set = DeviceInfoSet::select(tree, ClassGuid, Enumerator, Flags);
    if (!set)
        return failWith(ERROR_INVALID_PARAMETER, static_cast<HDEVINFO>(INVALID_HANDLE_VALUE));
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    return kernel.deviceInfoSets.insert(std::move(set));
}

// MemberIndex counts only the interfaces of the wanted class and, when a device is given, of that
// device. Callers raise it from 0 until ERROR_NO_MORE_ITEMS.
BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
    const auto set = infoSet(DeviceInfoSet);
    if (!set)
        return failWith(ERROR_INVALID_HANDLE, FALSE);
    if (!InterfaceClassGuid || (DeviceInfoData && !set->device(DeviceInfoData)))
        return failWith(ERROR_INVALID_PARAMETER, FALSE);
    if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return failWith(ERROR_INVALID_USER_BUFFER, FALSE);
    const sim::Guid wanted = toSimGuid(*InterfaceClassGuid);
    // Counts matches, while `i` counts positions in the whole set. With classes A, B, A and
    // MemberIndex 1 for A, position 0 is match 0, position 1 is skipped, and position 2 is match
    // 1, so Reserved becomes 3.
    DWORD index = 0;
    const auto& interfaces = set->interfaces();
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        if (interfaces[i].interfaceClass != wanted ||
            (DeviceInfoData && interfaces[i].node != DeviceInfoData->DevInst))
            continue;
        // The increment must happen for matches that are passed over too, or the search would
        // never get beyond the first.
        if (index++ != MemberIndex)
            continue;
        DeviceInterfaceData->InterfaceClassGuid = *InterfaceClassGuid;
        DeviceInterfaceData->Flags = SPINT_ACTIVE;
        DeviceInterfaceData->Reserved = i + 1;
        return TRUE;
    }
    return failWith(ERROR_NO_MORE_ITEMS, FALSE);
}

// Meant to be called twice: first with no buffer and size 0, which fails with
// ERROR_INSUFFICIENT_BUFFER but fills RequiredSize, then with a buffer of that size whose cbSize
// is set.
BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(
    HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
    PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
    DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData) {
    const auto set = infoSet(DeviceInfoSet);
    if (!set)
        return failWith(ERROR_INVALID_HANDLE, FALSE);
    const sim::DeviceInterface* entry = set->deviceInterface(DeviceInterfaceData);
    if (!entry)
        return failWith(ERROR_INVALID_PARAMETER, FALSE);
    // Measured from the offset of DevicePath, not from the structure's size, which may include
    // padding. With the path at offset 4, 10 characters need 4 + 11 * 2 = 26 bytes.
    const std::size_t needed = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                               (entry->path.size() + 1) * sizeof(WCHAR);
    if (RequiredSize)
        *RequiredSize = static_cast<DWORD>(needed);
    if (!DeviceInterfaceDetailData)
        return failWith(DeviceInterfaceDetailDataSize == 0 ? ERROR_INSUFFICIENT_BUFFER
                                                           : ERROR_INVALID_USER_BUFFER,
                        FALSE);
    // cbSize is the size of the declared structure, not of the buffer; the buffer's size comes in
    // DeviceInterfaceDetailDataSize.
    if (DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return failWith(ERROR_INVALID_USER_BUFFER, FALSE);
    if (DeviceInterfaceDetailDataSize < needed)
        return failWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
    // Checked ahead of the copy, so that a bad device structure leaves the caller's path buffer
    // untouched.
    if (DeviceInfoData && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        return failWith(ERROR_INVALID_USER_BUFFER, FALSE);
    // The path runs past the declared one-character array, into the room the caller sized.
    WCHAR* path = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(DeviceInterfaceDetailData) +
                                           offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath));
    std::memcpy(path, entry->path.c_str(), (entry->path.size() + 1) * sizeof(WCHAR));
    if (DeviceInfoData) {
        const auto& devices = set->devices();
        // Finds the position of the interface's device, so that describe() fills in the same
        // values as SetupDiEnumDeviceInfo does. There is no check for the end: a set must hold the
        // device of each of its interfaces.
        const auto it = std::ranges::find(devices, entry->node, &sim::DeviceNode::handle);
        describe(*it, static_cast<std::size_t>(it - devices.begin()), DeviceInfoData);
    }
    return TRUE;
}

// The structure is checked before the index, so a wrong cbSize is reported even past the last
// device.
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                  PSP_DEVINFO_DATA DeviceInfoData) {
    const auto set = infoSet(DeviceInfoSet);
    if (!set)
        return failWith(ERROR_INVALID_HANDLE, FALSE);
    if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        return failWith(ERROR_INVALID_USER_BUFFER, FALSE);
    if (MemberIndex >= set->devices().size())
        return failWith(ERROR_NO_MORE_ITEMS, FALSE);
    describe(set->devices()[MemberIndex], MemberIndex, DeviceInfoData);
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInstanceIdW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        PWSTR DeviceInstanceId, DWORD DeviceInstanceIdSize,
                                        PDWORD RequiredSize) {
    return onMember(DeviceInfoSet, DeviceInfoData, [&](const sim::DeviceNode& node) {
        // Counted in characters with the terminator, unlike the registry property below, whose
        // sizes are in bytes.
        const std::size_t needed = node.instanceId.size() + 1;
        if (RequiredSize)
            *RequiredSize = static_cast<DWORD>(needed);
        // A missing buffer counts as one that is too small, whatever size is given, so a sizing
        // call ends here with RequiredSize already filled.
        if (!DeviceInstanceId || DeviceInstanceIdSize < needed)
            return failWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
        std::copy_n(node.instanceId.c_str(), needed, DeviceInstanceId);
        return TRUE;
    });
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet,
                                              PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
    return onMember(DeviceInfoSet, DeviceInfoData, [&](const sim::DeviceNode& node) {
        const auto value = property(node, Property);
        if (!value)
            return failWith(ERROR_INVALID_DATA, FALSE);
        const std::size_t bytes = value->value.size() * sizeof(WCHAR);
        // Size and type are written before the buffer is checked, so a call that fails for want of
        // room still learns both.
        if (RequiredSize)
            *RequiredSize = static_cast<DWORD>(bytes);
        if (PropertyRegDataType)
            *PropertyRegDataType = value->type;
        if (!PropertyBuffer || PropertyBufferSize < bytes)
            return failWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
        // The value already carries its terminating NULs, so nothing needs to be added after the
        // copy.
        std::memcpy(PropertyBuffer, value->value.data(), bytes);
        return TRUE;
    });
}

// Drops the table's reference only; a call that already got the set from infoSet() finishes on it
// undisturbed.
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    return kernel.deviceInfoSets.remove(DeviceInfoSet) ? TRUE
                                                       : failWith(ERROR_INVALID_HANDLE, FALSE);
}
