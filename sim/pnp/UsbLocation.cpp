/*
 * Derives a location's clashes, instance ID parts and location paths from its hub and port alone,
 * so equal locations give equal results.
 */
#include "sim/pnp/UsbLocation.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace sim {
namespace {

const std::wstring pciPath = L"PCIROOT(0)#PCI(1400)";
const std::wstring acpiPath = L"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)";

std::wstring usbPort(int port) {
    return L"#USB(" + std::to_wstring(port) + L")";
}

// The firmware names the root hub's high-speed ports HS01, HS02, ...
std::wstring acpiRootPort(int port) {
    wchar_t name[24];
    std::swprintf(name, std::size(name), L"#ACPI(HS%02d)", port);
    return name;
}

} // namespace

// An external hub occupies its root port: hub 3, port 1 clashes with root port 3, but not with hub
// 3, port 2.
bool UsbLocation::clashesWith(const UsbLocation& other) const {
    return *this == other || (hub == 0 && port == other.hub) ||
           (other.hub == 0 && other.port == hub);
}

std::string UsbLocation::text() const {
    const std::string where = hub == 0 ? "the root hub" : "the hub at port " + std::to_string(hub);
    return "port " + std::to_string(port) + " of " + where;
}

std::wstring UsbLocation::instanceSuffix() const {
    wchar_t suffix[40];
    std::swprintf(suffix, std::size(suffix), L"5&%08X&0&%d", 0x1A2B0000u + key(), port);
    return suffix;
}

std::uint32_t UsbLocation::key() const {
    // Hub 3, port 1 gives 0x301. Ports up to maxPort fit the low byte, so they never reach the
    // hub's bits.
    return static_cast<std::uint32_t>(hub) << 8 | static_cast<std::uint32_t>(port);
}

std::vector<std::wstring> UsbLocation::paths() const {
    const int rootPort = hub == 0 ? port : hub;
    const std::wstring below = hub == 0 ? L"" : usbPort(port);
    const std::vector<std::wstring> above = rootHubPaths();
    // Hub 3, port 1 ends in #USB(3)#USB(1) on the PCI path and in #ACPI(HS03)#USB(1) on the ACPI
    // path.
    return {above[0] + usbPort(rootPort) + below, above[1] + acpiRootPort(rootPort) + below};
}

std::vector<std::wstring> hostControllerPaths() {
    return {pciPath, acpiPath};
}

std::vector<std::wstring> rootHubPaths() {
    return {pciPath + L"#USBROOT(0)", acpiPath + L"#ACPI(RHUB)"};
}

UsbLocation firstFreeRootPort(const std::vector<UsbLocation>& taken) {
    UsbLocation candidate{.hub = 0, .port = 1};
    // Each taken location, its port counted from 1, blocks one root port, so the search ends.
    while (std::ranges::any_of(
        taken, [&](const UsbLocation& other) { return candidate.clashesWith(other); }))
        ++candidate.port;
    return candidate;
}

} // namespace sim
