// The HID class driver's library on the simulated machine.

#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"

#include "platform/simulated/DeviceFile.h"
#include "platform/simulated/GuidConversion.h"
#include "platform/simulated/IoErrors.h"
#include "platform/simulated/Kernel.h"
#include "platform/simulated/ThreadState.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

using namespace platform::simulated;

// What HidD_GetPreparsedData hands out: the collection's capabilities and link collections.
struct _HIDP_PREPARSED_DATA {
    // A copy taken when the data is handed out, so the HidP functions answer from it without
    // asking the device again.
    sim::HidCapabilities capabilities;
    std::vector<sim::LinkCollection> links;
};

namespace {

// The preparsed data handed out and not yet freed, so that a stale pointer is refused.
class PreparsedRegistry {
public:
    PHIDP_PREPARSED_DATA add(sim::HidInfo info) {
        const std::lock_guard lock(mutex_);
        // The caller gets a raw pointer, but the registry decides its life: it stays valid until
        // it is passed to free().
        auto* data = new _HIDP_PREPARSED_DATA{info.capabilities, std::move(info.linkCollections)};
        live_.insert(data);
        return data;
    }
    bool free(PHIDP_PREPARSED_DATA data) {
        const std::lock_guard lock(mutex_);
        // Looks the pointer up by address without reading through it, so null, a foreign pointer
        // or a second free is refused before the delete.
        if (live_.erase(data) == 0)
            return false;
        delete data;
        return true;
    }
    bool contains(PHIDP_PREPARSED_DATA data) const {
        const std::lock_guard lock(mutex_);
        return live_.contains(data);
    }

private:
    mutable std::mutex mutex_;
    std::set<PHIDP_PREPARSED_DATA> live_;
};

PreparsedRegistry& preparsed() {
    // Never destroyed, so calls made while the process ends still find it.
    static PreparsedRegistry* registry = new PreparsedRegistry;
    return *registry;
}

std::shared_ptr<DeviceFile> deviceFile(HANDLE handle) {
    Kernel& kernel = Kernel::instance();
    // Covers the lookup only; the transfers and queries that follow call into the machine, which
    // must not happen under this lock.
    const auto lock = kernel.lock();
    return kernel.find<DeviceFile>(handle);
}

BOOLEAN succeed() {
    // Successful calls also clear the last error, so a code left by an earlier failure does not
    // linger.
    ThreadState::current().lastError = ERROR_SUCCESS;
    return TRUE;
}

enum class Control { SetFeature, GetFeature, GetInputReport };

// The common path of the feature and input report calls: it checks the handle and buffer, sends a
// copy of the report to the machine, and for the two reading calls copies the answer back into the
// caller's buffer.
BOOLEAN controlTransfer(HANDLE handle, PVOID buffer, ULONG length, Control control) {
    const auto file = deviceFile(handle);
    if (!file)
        return failWith(ERROR_INVALID_HANDLE, BOOLEAN{FALSE});
    const sim::HidCapabilities& caps = file->capabilities();
    // Both feature directions use the feature report's length. A length of 0 means that the
    // collection has no such report, and the request is refused below.
    const std::size_t reportLength =
        control == Control::GetInputReport ? caps.inputReportLength : caps.featureReportLength;
    // The buffer may be longer than the report but not shorter. With a 9-byte report, a length of
    // 8 fails, while 64 passes and only the first 9 bytes are used.
    if (!buffer || reportLength == 0 || length < reportLength)
        return failWith(ERROR_INVALID_USER_BUFFER, BOOLEAN{FALSE});
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // The reading calls send the buffer's contents too, because by HID convention its first byte
    // names the report wanted.
    std::vector<std::uint8_t> report(bytes, bytes + reportLength);
    sim::Machine& machine = file->machine();
    // Goes with the request to say which thread is blocked on it; CancelSynchronousIo names a
    // thread to the machine in the same way.
    const DWORD thread = GetCurrentThreadId();
    const sim::IoResult result =
        control == Control::SetFeature
            ? machine.setFeature(file->handle(), std::move(report), thread)
        : control == Control::GetFeature
            ? machine.getFeature(file->handle(), std::move(report), thread)
            : machine.getInputReport(file->handle(), std::move(report), thread);
    // The whole result is passed on, not just its status, because an injected error carries its
    // own code.
    if (result.status != sim::IoStatus::Success)
        return failWith(errorOf(result), BOOLEAN{FALSE});
    // Bounded by both lengths: a longer answer is cut to the report length, and a shorter one
    // leaves the rest of the caller's buffer as it was.
    if (control != Control::SetFeature)
        std::copy_n(result.data.begin(), std::min(result.data.size(), reportLength), bytes);
    return succeed();
}

// The common path of the string calls. The length counts bytes, not characters, and a string that
// does not fit is cut without an error.
BOOLEAN deviceString(HANDLE handle, sim::Machine::StringKind kind, ULONG index, PVOID buffer,
                     ULONG length) {
    const auto file = deviceFile(handle);
    if (!file)
        return failWith(ERROR_INVALID_HANDLE, BOOLEAN{FALSE});
    if (!buffer)
        return failWith(ERROR_INVALID_USER_BUFFER, BOOLEAN{FALSE});
    const auto result = file->machine().string(*file->handle(), kind, index);
    if (result.status != sim::IoStatus::Success)
        return failWith(errorOf(result.status), BOOLEAN{FALSE});
    // As much as fits; the terminating NUL only when there is room for it.
    const std::size_t room = length / sizeof(WCHAR);
    // With 2-byte characters, 10 bytes give room for 5: a string of 5 fills the buffer and gets no
    // NUL, one of 3 gets a NUL at index 3. An odd byte at the end is not used.
    const std::size_t count = std::min(result.text.size(), room);
    auto* out = static_cast<WCHAR*>(buffer);
    std::copy_n(result.text.begin(), count, out);
    if (count < room)
        out[count] = L'\0';
    return succeed();
}

// Node `index` with its first child and next sibling, children in the order of the nodes.
HIDP_LINK_COLLECTION_NODE linkNode(const std::vector<sim::LinkCollection>& links, USHORT index) {
    const auto isChildOf = [&](std::size_t other, std::size_t parent) {
        // Node 0 is the root and nobody's child, and a node that names itself as its parent is not
        // counted as its own child.
        return other != 0 && other != parent && links[other].parent == parent;
    };
    const sim::LinkCollection& link = links[index];
    HIDP_LINK_COLLECTION_NODE node{};
    node.LinkUsage = link.usage;
    node.LinkUsagePage = link.usagePage;
    node.Parent = link.parent;
    node.CollectionType = link.collectionType;
    node.IsAlias = link.isAlias ? 1 : 0;
    // With the parents 0, 0, 0, 1 for nodes 0 to 3, node 0 gets two children and first child 1,
    // while node 1 gets first child 3 and next sibling 2.
    for (USHORT other = 1; other < links.size(); ++other) {
        // The increment counts each child, but the comparison with the old count holds for the
        // first one only.
        if (isChildOf(other, index) && node.NumberOfChildren++ == 0)
            node.FirstChild = other;
    }
    // Only later nodes are searched, so following the siblings from the first child meets each
    // child once. The root has none, and the last child keeps 0, which means no sibling.
    for (USHORT other = index + 1; index != 0 && other < links.size(); ++other) {
        if (isChildOf(other, link.parent)) {
            node.NextSibling = other;
            break;
        }
    }
    return node;
}

} // namespace

void WINAPI HidD_GetHidGuid(LPGUID HidGuid) {
    *HidGuid = toGuid(sim::hidInterfaceClass);
}

BOOLEAN WINAPI HidD_GetAttributes(HANDLE HidDeviceObject, PHIDD_ATTRIBUTES Attributes) {
    const auto file = deviceFile(HidDeviceObject);
    if (!file)
        return failWith(ERROR_INVALID_HANDLE, BOOLEAN{FALSE});
    // The file can outlive its device; the handle is then still valid, but there is no info.
    const auto info = file->machine().info(*file->handle());
    if (!info)
        return failWith(ERROR_DEVICE_NOT_CONNECTED, BOOLEAN{FALSE});
    Attributes->Size = sizeof(HIDD_ATTRIBUTES);
    Attributes->VendorID = info->vendorId;
    Attributes->ProductID = info->productId;
    Attributes->VersionNumber = info->version;
    return succeed();
}

BOOLEAN WINAPI HidD_GetPreparsedData(HANDLE HidDeviceObject, PHIDP_PREPARSED_DATA* PreparsedData) {
    const auto file = deviceFile(HidDeviceObject);
    if (!file)
        return failWith(ERROR_INVALID_HANDLE, BOOLEAN{FALSE});
    // Not const, so that the link collections can be moved into the registry. The caller gives the
    // pointer back through HidD_FreePreparsedData.
    auto info = file->machine().info(*file->handle());
    if (!info)
        return failWith(ERROR_DEVICE_NOT_CONNECTED, BOOLEAN{FALSE});
    *PreparsedData = preparsed().add(std::move(*info));
    return succeed();
}

BOOLEAN WINAPI HidD_FreePreparsedData(PHIDP_PREPARSED_DATA PreparsedData) {
    return preparsed().free(PreparsedData) ? succeed()
                                           : failWith(ERROR_INVALID_PARAMETER, BOOLEAN{FALSE});
}

NTSTATUS WINAPI HidP_GetCaps(PHIDP_PREPARSED_DATA PreparsedData, PHIDP_CAPS Capabilities) {
    // Must come before the first read through the pointer, which may be stale.
    if (!preparsed().contains(PreparsedData))
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    const sim::HidCapabilities& c = PreparsedData->capabilities;
    *Capabilities = HIDP_CAPS{};
    // Fields not assigned from here on keep the zero set above.
    Capabilities->Usage = c.usage;
    Capabilities->UsagePage = c.usagePage;
    Capabilities->InputReportByteLength = c.inputReportLength;
    Capabilities->OutputReportByteLength = c.outputReportLength;
    Capabilities->FeatureReportByteLength = c.featureReportLength;
    // Taken from the list itself, so it is the node count that HidP_GetLinkCollectionNodes needs
    // room for.
    Capabilities->NumberLinkCollectionNodes = static_cast<USHORT>(PreparsedData->links.size());
    Capabilities->NumberInputButtonCaps = c.inputButtonCaps;
    Capabilities->NumberInputValueCaps = c.inputValueCaps;
    Capabilities->NumberInputDataIndices = c.inputDataIndices;
    Capabilities->NumberOutputButtonCaps = c.outputButtonCaps;
    Capabilities->NumberOutputValueCaps = c.outputValueCaps;
    Capabilities->NumberOutputDataIndices = c.outputDataIndices;
    Capabilities->NumberFeatureButtonCaps = c.featureButtonCaps;
    Capabilities->NumberFeatureValueCaps = c.featureValueCaps;
    Capabilities->NumberFeatureDataIndices = c.featureDataIndices;
    return HIDP_STATUS_SUCCESS;
}

NTSTATUS WINAPI HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE LinkCollectionNodes,
                                            PULONG LinkCollectionNodesLength,
                                            PHIDP_PREPARSED_DATA PreparsedData) {
    if (!preparsed().contains(PreparsedData))
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    const auto& links = PreparsedData->links;
    // Saved before the length is overwritten with the needed count. For 3 nodes and room for 2,
    // the caller reads back 3, gets "buffer too small" and can retry; no node is written.
    const ULONG room = *LinkCollectionNodesLength;
    *LinkCollectionNodesLength = static_cast<ULONG>(links.size());
    if (room < links.size())
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    for (USHORT i = 0; i < links.size(); ++i)
        LinkCollectionNodes[i] = linkNode(links, i);
    return HIDP_STATUS_SUCCESS;
}

BOOLEAN WINAPI HidD_SetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer,
                               ULONG ReportBufferLength) {
    // The one transfer of the three that leaves the caller's buffer unchanged.
    return controlTransfer(HidDeviceObject, ReportBuffer, ReportBufferLength, Control::SetFeature);
}

BOOLEAN WINAPI HidD_GetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer,
                               ULONG ReportBufferLength) {
    return controlTransfer(HidDeviceObject, ReportBuffer, ReportBufferLength, Control::GetFeature);
}

BOOLEAN WINAPI HidD_GetInputReport(HANDLE HidDeviceObject, PVOID ReportBuffer,
                                   ULONG ReportBufferLength) {
    // Measured against the input report's length, where the feature calls use the feature
    // report's.
    return controlTransfer(HidDeviceObject, ReportBuffer, ReportBufferLength,
                           Control::GetInputReport);
}

BOOLEAN WINAPI HidD_GetManufacturerString(HANDLE HidDeviceObject, PVOID Buffer,
                                          ULONG BufferLength) {
    return deviceString(HidDeviceObject, sim::Machine::StringKind::Manufacturer, 0, Buffer,
                        BufferLength);
}

BOOLEAN WINAPI HidD_GetProductString(HANDLE HidDeviceObject, PVOID Buffer, ULONG BufferLength) {
    return deviceString(HidDeviceObject, sim::Machine::StringKind::Product, 0, Buffer,
                        BufferLength);
}

BOOLEAN WINAPI HidD_GetSerialNumberString(HANDLE HidDeviceObject, PVOID Buffer,
                                          ULONG BufferLength) {
    return deviceString(HidDeviceObject, sim::Machine::StringKind::SerialNumber, 0, Buffer,
                        BufferLength);
}

BOOLEAN WINAPI HidD_GetIndexedString(HANDLE HidDeviceObject, ULONG StringIndex, PVOID Buffer,
                                     ULONG BufferLength) {
    // Passes the caller's index on; the three named strings pass 0.
    return deviceString(HidDeviceObject, sim::Machine::StringKind::Indexed, StringIndex, Buffer,
                        BufferLength);
}
