/*
 * Turns one USB device description into nodes and device interfaces in the DeviceTree. A Builder
 * lives for a single enumerate() call: it first forms the ID parts that its nodes share, then
 * works from the top down, because adding a node needs the number of its parent. Collections hang
 * below an interface node on a composite device and straight below the device node otherwise.
 * Interface paths are derived from the instance IDs, so a change to an ID changes the path too.
 */
#include "sim/pnp/PnpEnumerator.h"

#include "sim/pnp/TextCase.h"

#include <algorithm>
#include <cwchar>

namespace sim {
namespace {

// For short patterns only: the result and its terminator have to fit 160 characters.
std::wstring format(const wchar_t* pattern, auto... values) {
    wchar_t buffer[160];
    std::swprintf(buffer, std::size(buffer), pattern, values...);
    return buffer;
}

std::wstring interfacePath(const std::wstring& instanceId, const Guid& interfaceClass) {
    std::wstring path = L"\\\\?\\" + toLower(instanceId) + L"#" + interfaceClass.text();
    std::replace(path.begin() + 4, path.end(), L'\\', L'#');
    return path;
}

class Builder {
public:
    // Members are initialised in the order of their declaration, so d_ has to stay declared ahead
    // of ids_ and rev_, which read it.
    Builder(DeviceTree& tree, const UsbDescription& description, const UsbLocation& location)
        : tree_(tree)
        , d_(description)
        , ids_(format(L"VID_%04X&PID_%04X", d_.vendorId, d_.productId))
        , rev_(format(L"&REV_%04X", d_.version))
        , location_(location)
        , key_(location.key()) {}

    PnpEnumerator::Result build() {
        // Has to come first: addInterfaceNode() and the loop below take their parent from
        // result_.deviceNode.
        result_.deviceNode = addDeviceNode();
        for (const auto& usbInterface : d_.interfaces) {
            const std::uint32_t parent =
                d_.composite ? addInterfaceNode(usbInterface) : result_.deviceNode;
            const std::wstring mi = d_.composite ? format(L"&MI_%02X", usbInterface.number) : L"";
            // Windows derives a collection's instance from its parent's, so it is the same each
            // time the device comes back to its port.
            const std::uint32_t parentKey = d_.composite ? usbInterface.number + 1u : 0u;
            // A lone collection gets no &COL part. With two, the suffixes are &COL01 and &COL02,
            // while the instance IDs count the same collections from 0.
            for (std::size_t i = 0; i < usbInterface.collections.size(); ++i) {
                const std::wstring col =
                    usbInterface.collections.size() > 1 ? format(L"&COL%02zu", i + 1) : L"";
                addCollectionNode(parent, parentKey, usbInterface.collections[i], mi + col, i);
            }
        }
        return result_;
    }

private:
    std::uint32_t addDeviceNode() {
        // With a serial number the instance ID is the same at whatever port the device sits;
        // without one it depends on the location.
        const std::wstring serial = d_.serialNumber.value_or(location_.instanceSuffix());
        const std::wstring instanceId = L"USB\\" + ids_ + L"\\" + serial;
        const std::uint32_t node =
            tree_.add({.parent = tree_.hubOf(location_),
                       .instanceId = instanceId,
                       .hardwareIds = {L"USB\\" + ids_ + rev_, L"USB\\" + ids_},
                       .enumerator = L"USB",
                       .friendlyName = d_.friendlyName,
                       .description = d_.description.value_or(d_.composite ? L"USB Composite Device"
                                                                           : L"USB Input Device"),
                       .setupClass = d_.composite ? usbSetupClass : hidSetupClass,
                       .locationPaths = location_.paths()});
        tree_.addInterface(
            {usbDeviceInterfaceClass, interfacePath(instanceId, usbDeviceInterfaceClass), node});
        return node;
    }

    std::uint32_t addInterfaceNode(const UsbInterfaceDescription& usbInterface) {
        const std::wstring mi = format(L"&MI_%02X", usbInterface.number);
        // Interface 1 of a device at root port 2 has key 2 and gets an instance ID ending in
        // \6&2C3D0002&0&0001. No device interface is registered for this node.
        return tree_.add(
            {.parent = result_.deviceNode,
             .instanceId = L"USB\\" + ids_ + mi +
                           format(L"\\6&%08X&0&%04X", 0x2C3D0000u + key_, usbInterface.number),
             .hardwareIds = {L"USB\\" + ids_ + rev_ + mi, L"USB\\" + ids_ + mi},
             .enumerator = L"USB",
             .description = usbInterface.description,
             .setupClass = hidSetupClass});
    }

    void addCollectionNode(std::uint32_t parent, std::uint32_t parentKey,
                           const HidCollectionDescription& collection, const std::wstring& suffix,
                           std::size_t index) {
        // At root port 2, the first collection of interface 1 has parentKey 2, so 0x3E4F0000 + 2 +
        // 0x200 gives \7&3E4F0202&0&0000. The hub number in key_ shares its bits with parentKey;
        // the &MI_ part of the suffix keeps apart two interfaces whose sums are equal.
        const std::wstring instanceId =
            collection.enumerator + L"\\" + ids_ + suffix +
            format(L"\\7&%08X&0&%04zX", 0x3E4F0000u + key_ + (parentKey << 8), index);
        const auto& caps = collection.capabilities;
        // The hardware IDs start with HID whatever the collection's enumerator is, and run from
        // the most specific to the most general.
        const std::uint32_t node = tree_.add(
            {.parent = parent,
             .instanceId = instanceId,
             .hardwareIds = {L"HID\\" + ids_ + rev_ + suffix, L"HID\\" + ids_ + suffix,
                             format(L"HID_DEVICE_UP:%04X_U:%04X", caps.usagePage, caps.usage),
                             L"HID_DEVICE"},
             .enumerator = collection.enumerator,
             .friendlyName = collection.friendlyName,
             .description = collection.description,
             .setupClass = hidSetupClass,
             .status = collection.problem == 0 ? startedNodeStatus : problemNodeStatus,
             .problem = collection.problem});
        const std::wstring path = interfacePath(instanceId, hidInterfaceClass);
        // Registered also for a collection with a problem code, so collectionPaths keeps one entry
        // per collection.
        tree_.addInterface({hidInterfaceClass, path, node});
        result_.collectionPaths.push_back(path);
    }

    DeviceTree& tree_;
    const UsbDescription& d_;
    const std::wstring ids_;
    const std::wstring rev_;
    const UsbLocation location_;
    const std::uint32_t key_;
    PnpEnumerator::Result result_;
};

} // namespace

PnpEnumerator::Result PnpEnumerator::enumerate(DeviceTree& tree, const UsbDescription& description,
                                               const UsbLocation& location) {
    return Builder(tree, description, location).build();
}

} // namespace sim
