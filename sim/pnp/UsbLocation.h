#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Where a USB device is plugged in: a port of the root hub (hub 0), or a port of the external
// hub that sits at port `hub` of the root hub. A device that re-enumerates comes back there.
struct UsbLocation {
    // Ports count from 1; a hub has at most this many.
    static constexpr int maxPort = 255;

    int hub = 0;
    int port = 0;

    friend bool operator==(const UsbLocation&, const UsbLocation&) = default;

    // Both cannot be taken at once: the same port, or one is the root-hub port of the other's hub.
    bool clashesWith(const UsbLocation& other) const;
    // "port 2 of the root hub", "port 1 of the hub at port 3".
    std::string text() const;
    // What the instance ID of a device without a serial number ends in: unique per location,
    // and on the root hub the one it always had ("5&1A2B0002&0&2" at port 2).
    std::wstring instanceSuffix() const;
    // A number unique per location, for the instance IDs of the nodes below the device.
    std::uint32_t key() const;
    // The system's location paths of the device node: the PCI path first, then the ACPI one.
    std::vector<std::wstring> paths() const;
};

// The location paths of the USB host controller and of its root hub.
std::vector<std::wstring> hostControllerPaths();
std::vector<std::wstring> rootHubPaths();

// The lowest port of the root hub that none of `taken` occupies, itself or with its hub.
UsbLocation firstFreeRootPort(const std::vector<UsbLocation>& taken);

} // namespace sim
