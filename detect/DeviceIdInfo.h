#pragma once

#include "platform/WindowsTypes.h"

#include <cstdint>

// Values of DeviceIdInfo::interfaceClass.
enum InterfaceClass : std::int32_t {
    InterfaceClassHid = 1,
    InterfaceClassUsbDevice = 2,
};

// One entry of a detector's watch list: the USB vendor and product ID to match (0 matches any)
// and the device interface class to watch, by number (idKind 0) or by GUID (idKind 1).
struct DeviceIdInfo {
    DeviceIdInfo();
    DeviceIdInfo(std::int32_t interfaceClass, std::uint16_t vendorId, std::uint16_t productId);
    DeviceIdInfo(const GUID& interfaceGuid, std::uint16_t vendorId, std::uint16_t productId);

    // The interface class GUID the entry stands for; the null GUID for an unknown number.
    GUID classGuid() const;

    std::uint16_t vendorId;
    std::uint16_t productId;
    std::int32_t idKind;
    union {
        std::int32_t interfaceClass;
        GUID interfaceGuid;
    };
};

static_assert(sizeof(DeviceIdInfo) == 24);
