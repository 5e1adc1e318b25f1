/*
 * Finds the present device that carries an interface path and fills a DeviceInstance from the
 * setup API and the device tree. identifyDevice walks the members of the interface class and lets
 * hardwareIdIfCarrier test them one by one; the first to pass ends the walk. That member's
 * hardware ID gives the vendor and product ID, while a climb through its parent nodes gives the
 * USB device's ID.
 */
#include "detect/DeviceIdentification.h"

#include "detect/LowerCase.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <optional>
#include <utility>

namespace detect {

namespace {

// Room for a registry property (520 bytes on Windows) or a device instance ID, in characters.
constexpr DWORD textRoom = 260;

std::uint16_t hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return static_cast<std::uint16_t>(c - L'0');
    if (c >= L'a' && c <= L'f')
        return static_cast<std::uint16_t>(c - L'a' + 10);
    if (c >= L'A' && c <= L'F')
        return static_cast<std::uint16_t>(c - L'A' + 10);
    return 0;
}

std::optional<std::wstring> deviceId(DEVINST node) {
    ULONG length = 0;
    // The bound keeps an absurd reported size from driving the allocation below.
    if (CM_Get_Device_ID_Size(&length, node, 0) != CR_SUCCESS || length >= 0x10000)
        return std::nullopt;
    // The reported length leaves out the terminating NUL, so the buffer needs one character more;
    // the resize below drops it again.
    std::wstring id(length + 1, L'\0');
    if (CM_Get_Device_IDW(node, id.data(), length + 1, 0) != CR_SUCCESS)
        return std::nullopt;
    id.resize(std::wcslen(id.c_str()));
    return id;
}

// A registry property of a set member, as text up to its first NUL; a multi-string gives its
// first string.
std::optional<std::wstring> property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD which) {
    // Zero-filled and one character longer than the size passed on, so the text ends even when the
    // stored value fills the room without a NUL.
    std::array<WCHAR, textRoom + 1> buffer{};
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, which, nullptr,
                                           reinterpret_cast<PBYTE>(buffer.data()),
                                           textRoom * sizeof(WCHAR), nullptr))
        return std::nullopt;
    return std::wstring(buffer.data());
}

std::optional<std::wstring> instanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    std::array<WCHAR, textRoom + 1> buffer{};
    if (!SetupDiGetDeviceInstanceIdW(set, &device, buffer.data(), textRoom, nullptr))
        return std::nullopt;
    return std::wstring(buffer.data());
}

// The vendor and product ID in the node's device ID; none when either is missing or 0.
std::optional<std::pair<std::uint16_t, std::uint16_t>> usbIdsOf(DEVINST node) {
    const auto id = deviceId(node);
    if (!id)
        return std::nullopt;
    const std::wstring lower = lowerCase(*id);
    const std::pair ids{parseUsbId(lower, L"vid_"), parseUsbId(lower, L"pid_")};
    if (ids.first == 0 || ids.second == 0)
        return std::nullopt;
    return ids;
}

// Starts at the parent of the given node, then climbs to the topmost node with the same IDs. The
// local copy is there because the locate call takes a writable string.
std::optional<std::wstring> usbDeviceIdAbove(const std::wstring& instanceId) {
    std::wstring id = instanceId;
    DEVINST node = 0;
    DEVINST parent = 0;
    if (CM_Locate_DevNodeW(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS ||
        CM_Get_Parent(&parent, node, 0) != CR_SUCCESS)
        return std::nullopt;
    return deviceId(findUsbDeviceNode(parent));
}

void readName(HDEVINFO set, SP_DEVINFO_DATA& device, DeviceInstance& instance) {
    if (auto friendly = property(set, device, SPDRP_FRIENDLYNAME)) {
        instance.name = std::move(*friendly);
        instance.hasFriendlyName = true;
    } else if (auto description = property(set, device, SPDRP_DEVICEDESC)) {
        instance.name = std::move(*description);
        instance.hasFriendlyName = false;
    }
}

// The lower-cased hardware ID of the set member that carries the interface, or empty when this
// member is not it.
std::optional<std::wstring> hardwareIdIfCarrier(HDEVINFO set, SP_DEVINFO_DATA& device,
                                                const std::wstring& searchText,
                                                DeviceInstance& instance) {
    const auto id = instanceIdOf(set, device);
    if (!id)
        return std::nullopt;
    // Stored before the test, so a member that fails leaves its ID here until the next one
    // overwrites it.
    instance.instanceId = lowerCase(*id);
    // An empty ID would be found in every path.
    if (instance.instanceId.empty() || searchText.find(instance.instanceId) == std::wstring::npos)
        return std::nullopt;
    // A failed lookup leaves usbDeviceId as it was and does not reject the member.
    if (const auto usbDeviceId = usbDeviceIdAbove(*id))
        instance.usbDeviceId = *usbDeviceId;
    readName(set, device, instance);
    // From here on a failure still returns nothing although the path matched, and the caller goes
    // on to the next member.
    const auto hardwareId = property(set, device, SPDRP_HARDWAREID);
    if (!hardwareId)
        return std::nullopt;
    const auto enumerator = property(set, device, SPDRP_ENUMERATOR_NAME);
    if (!enumerator ||
        !(equalsIgnoringCase(*enumerator, L"usb") || equalsIgnoringCase(*enumerator, L"hid")))
        return std::nullopt;
    return lowerCase(*hardwareId);
}

} // namespace

std::uint16_t parseUsbId(std::wstring_view text, std::wstring_view prefix) {
    const std::size_t at = text.find(prefix);
    if (at == std::wstring_view::npos)
        return 0;
    // For "vid_0a1b" the digits are "0a1b"; without the leading zero the value grows 0xa, 0xa1,
    // 0xa1b, which is 2587. Text that ends early just gives fewer digits.
    std::wstring_view digits = text.substr(at + prefix.size(), 4);
    while (!digits.empty() && digits.front() == L'0')
        digits.remove_prefix(1);
    std::uint16_t value = 0;
    for (const wchar_t c : digits)
        value = static_cast<std::uint16_t>((value << 4) | hexDigit(c));
    return value;
}

DEVINST findUsbDeviceNode(DEVINST node) {
    const auto ids = usbIdsOf(node);
    if (!ids)
        return node;
    DEVINST current = node;
    // A parent without IDs compares unequal, so the climb ends there. From
    // usb\vid_1234&pid_5678&mi_00 it moves up to usb\vid_1234&pid_5678 and stops below a root hub
    // that has no IDs.
    for (DEVINST parent = 0;
         CM_Get_Parent(&parent, current, 0) == CR_SUCCESS && usbIdsOf(parent) == ids;)
        current = parent;
    return current;
}

bool identifyDevice(const GUID& interfaceClass, const std::wstring& devicePath,
                    DeviceInstance& instance) {
    const HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr,
                                              DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    std::wstring searchText = lowerCase(devicePath);
    // Paths write '#' where instance IDs have a backslash: "hid#vid_1234&pid_5678#7&1" becomes
    // "hid\vid_1234&pid_5678\7&1", in which the member's instance ID can be found.
    std::ranges::replace(searchText, L'#', L'\\');
    instance.id.vendorId = 0;
    instance.id.productId = 0;
    std::optional<std::wstring> hardwareId;
    SP_DEVINFO_DATA device{};
    // The enumeration call fails unless the size is set beforehand.
    device.cbSize = sizeof(device);
    for (DWORD index = 0; !hardwareId && SetupDiEnumDeviceInfo(set, index, &device); ++index)
        hardwareId = hardwareIdIfCarrier(set, device, searchText, instance);
    // The set is released before the result is checked, so the early returns below need no
    // cleanup; the hardware ID is a copy and outlives it.
    SetupDiDestroyDeviceInfoList(set);
    if (!hardwareId)
        return false;
    instance.id.vendorId = parseUsbId(*hardwareId, L"vid_");
    instance.id.productId = parseUsbId(*hardwareId, L"pid_");
    if (instance.id.vendorId == 0 || instance.id.productId == 0)
        return false;
    instance.id.idKind = 1;
    instance.id.interfaceGuid = interfaceClass;
    return true;
}

} // namespace detect
