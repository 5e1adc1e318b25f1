/*
 * Builds a watch-list entry from a class number or a GUID and resolves either form to an interface
 * class GUID, with idKind telling which union member is valid.
 */
#include "detect/DeviceIdInfo.h"

#include "platform/HidClassDriver.h"

namespace {

constexpr GUID usbDeviceInterfaceClass{
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

} // namespace

DeviceIdInfo::DeviceIdInfo()
    : vendorId(0)
    , productId(0)
    , idKind(0)
    , interfaceGuid{} {}

DeviceIdInfo::DeviceIdInfo(std::int32_t interfaceClass, std::uint16_t vendorId,
                           std::uint16_t productId)
    : DeviceIdInfo() {
    this->vendorId = vendorId;
    this->productId = productId;
    // The delegated constructor has already left idKind at 0, which makes classGuid read this
    // number instead of the GUID sharing its storage.
    this->interfaceClass = interfaceClass;
}

DeviceIdInfo::DeviceIdInfo(const GUID& interfaceGuid, std::uint16_t vendorId,
                           std::uint16_t productId)
    : vendorId(vendorId)
    , productId(productId)
    , idKind(1)
    , interfaceGuid(interfaceGuid) {}

GUID DeviceIdInfo::classGuid() const {
    if (idKind == 1)
        return interfaceGuid;
    GUID guid{};
    if (interfaceClass == InterfaceClassHid)
        HidD_GetHidGuid(&guid);
    else if (interfaceClass == InterfaceClassUsbDevice)
        guid = usbDeviceInterfaceClass;
    return guid;
}
