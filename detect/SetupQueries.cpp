#include "detect/SetupQueries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <vector>

namespace detect {

namespace {

// Longest interface path taken from the setup API, in characters.
constexpr std::size_t maxPathLength = 32767;

} // namespace

// The path of a listed interface, read with the two-call size query.
std::optional<std::wstring> InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& entry) {
    constexpr std::size_t pathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &size, nullptr);
    if (size <= pathOffset || size > pathOffset + maxPathLength * sizeof(WCHAR))
        return std::nullopt;
    // Whole words keep the record aligned; the extra character ends the path in any case.
    std::vector<std::uint64_t> storage((size + sizeof(WCHAR) + 7) / 8);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, nullptr, nullptr))
        return std::nullopt;
    const auto* path =
        reinterpret_cast<const WCHAR*>(reinterpret_cast<const std::byte*>(detail) + pathOffset);
    const WCHAR* end = path + (size - pathOffset) / sizeof(WCHAR);
    std::wstring result(path, std::find(path, end, L'\0'));
    if (result.empty())
        return std::nullopt;
    return result;
}

// True when the device node can be used: located, its status read, and no problem.
bool NodeUsable(const std::wstring& instanceId) {
    std::wstring id = instanceId;
    DEVINST node = 0;
    ULONG status = 0;
    ULONG problem = 0;
    if (CM_Locate_DevNodeW(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS ||
        CM_Get_DevNode_Status(&status, &problem, node, 0) != CR_SUCCESS)
        return false;
    if ((status & (DN_HAS_PROBLEM | DN_PRIVATE_PROBLEM | DN_WILL_BE_REMOVED)) == 0 && problem == 0)
        return true;
    std::ostringstream line;
    line << "Device with status " << std::hex << status << " has problem 0x" << problem << std::dec
         << " (" << problem << ")";
    std::cerr << line.str() << std::endl;
    return false;
}

} // namespace detect
