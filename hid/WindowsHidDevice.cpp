/*
 * Runs a HID device's requests over a handle that a HandleSource supplies. Input and output
 * reports go through transfer, which starts overlapped I/O and leaves the completion to
 * WindowsEventHandler; feature and string calls block, so request runs them on the worker or,
 * without one, in the caller. Failures arrive as values in the returned futures. The device lock
 * guards the source pointer and the capabilities; it is not recursive, so code that takes a
 * HandleUse or calls currentSource must do so before locking.
 */
#include "hid/WindowsHidDevice.h"

#include "hid/HandleUse.h"
#include "hid/OverlappedControl.h"
#include "hid/OwnedHandle.h"
#include "hid/Promise.h"
#include "hid/WindowsDeviceDescriptorHandle.h"
#include "hid/WindowsEventHandler.h"
#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"

#include <algorithm>
#include <iostream>
#include <span>
#include <vector>

namespace hid {

namespace {

using Buffer = AbstractHidDevice::Buffer;
using AsyncOpResult = AbstractHidDevice::AsyncOpResult;
using AsyncStrReqResult = AbstractHidDevice::AsyncStrReqResult;

// A device without capabilities hands out null buffers; they count as empty.
std::span<std::uint8_t> bytesOf(const Buffer& buffer) {
    return buffer ? std::span<std::uint8_t>(*buffer) : std::span<std::uint8_t>();
}

std::vector<std::uint8_t> reportOf(std::uint8_t reportId, const Buffer& data) {
    const std::span<std::uint8_t> bytes = bytesOf(data);
    // One byte longer than the data, for the ID in front: 64 data bytes make a 65-byte report, and
    // a null buffer makes a report of the ID alone.
    std::vector<std::uint8_t> report(bytes.size() + 1);
    report[0] = reportId;
    std::copy(bytes.begin(), bytes.end(), report.begin() + 1);
    return report;
}

using FeatureCall = BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG);

// Sends or fetches one feature report in its own buffer, the report ID put at byte 0.
AsyncOpResult featureRequest(FeatureCall call, const char* callName, HANDLE file,
                             std::uint8_t reportId, const Buffer& report) {
    const std::span<std::uint8_t> bytes = bytesOf(report);
    // The ID overwrites byte 0 of the caller's buffer, so the payload has to start at byte 1. This
    // differs from reportOf, which puts the ID in front of the data.
    if (!bytes.empty())
        bytes[0] = reportId;
    const bool success = call(file, bytes.data(), static_cast<ULONG>(bytes.size()));
    // Read before anything is printed, since stream output may change the thread's last error.
    const DWORD error = GetLastError();
    if (!success)
        std::cerr << callName << " gle=" << error << std::endl;
    // The HID library reports no byte count, so a success counts the whole buffer.
    const auto transferred = success ? static_cast<std::int32_t>(bytes.size()) : -1;
    return {success, transferred, report, reportId, error};
}

std::unique_ptr<LinkCollectionNode> nodeOf(const HIDP_LINK_COLLECTION_NODE& entry) {
    auto node = std::make_unique<LinkCollectionNode>();
    node->usage = entry.LinkUsage;
    node->usagePage = entry.LinkUsagePage;
    node->collectionType = static_cast<int>(entry.CollectionType);
    node->isAlias = entry.IsAlias != 0;
    return node;
}

// Whether the chain of parents from `index` reaches the root. The device's parent indices are
// not trusted: a node that is its own parent, one out of range or a cycle stays out of the tree.
bool leadsToRoot(std::span<const HIDP_LINK_COLLECTION_NODE> entries, std::size_t index) {
    // A chain without a cycle meets each entry at most once, so as many steps as there are entries
    // are enough. With parents {0, 0, 1, 3}, entry 2 goes to 1 and then 0 and is accepted, while
    // entry 3 stays on itself until the steps run out.
    for (std::size_t step = 0; step < entries.size(); ++step) {
        index = entries[index].Parent;
        if (index >= entries.size())
            return false;
        if (index == 0)
            return true;
    }
    return false;
}

// Needs at least one entry, as entry 0 becomes the root that is returned. Nodes that do not lead
// to the root stay in the local vector and are destroyed with it.
std::unique_ptr<LinkCollectionNode> treeOf(std::span<const HIDP_LINK_COLLECTION_NODE> entries) {
    std::vector<std::unique_ptr<LinkCollectionNode>> nodes;
    for (const auto& entry : entries)
        nodes.push_back(nodeOf(entry));
    // Moving a unique_ptr leaves the node where it is, so these pointers still find a parent that
    // has already been moved into its own parent's children.
    std::vector<LinkCollectionNode*> places;
    for (const auto& node : nodes)
        places.push_back(node.get());
    // Starts at 1 because the root has no parent to join. Ascending order keeps siblings in the
    // order of the device's table.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (leadsToRoot(entries, i))
            places[entries[i].Parent]->children.push_back(std::move(nodes[i]));
    }
    return std::move(nodes[0]);
}

} // namespace

WindowsHidDevice::WindowsHidDevice(std::shared_ptr<HidDescriptorHandleBase> descriptor)
    : AbstractHidDevice(std::move(descriptor)) {}

WindowsHidDevice::WindowsHidDevice(HANDLE openHandle)
    : WindowsHidDevice(std::make_shared<OwnedHandle>(openHandle)) {}

// The source must not be null, because readCapabilities asks it for its handle straight away. If
// the capabilities cannot be read, the object still exists, with usage and usagePage at -1.
WindowsHidDevice::WindowsHidDevice(std::shared_ptr<HandleSource> lent)
    : source(std::move(lent)) {
    readCapabilities();
}

WindowsHidDevice::~WindowsHidDevice() {
    close();
}

// Hands out a shared copy, so the source outlives a close() that runs on another thread while the
// caller is using it.
std::shared_ptr<HandleSource> WindowsHidDevice::currentSource() const {
    std::lock_guard guard(deviceLock);
    return source;
}

bool WindowsHidDevice::isOpen() const {
    return nativeHandle() != INVALID_HANDLE_VALUE;
}

HANDLE WindowsHidDevice::nativeHandle() const {
    const std::shared_ptr<HandleSource> lent = currentSource();
    return lent ? lent->current() : INVALID_HANDLE_VALUE;
}

// Unlike isOpen, which asks for the handle of the moment, this may wait for a successor. It must
// be called without the device lock, which currentSource takes.
bool WindowsHidDevice::isOpenSettled() const {
    return HandleUse(currentSource()).get() != INVALID_HANDLE_VALUE;
}

AbstractHidDevice::OpFuture WindowsHidDevice::setReport(std::uint8_t reportId, Buffer data) {
    // Stays in scope until transfer returns, so that the use covers both the start of the write
    // and its registration.
    const HandleUse use(currentSource());
    if (use.get() == INVALID_HANDLE_VALUE)
        return hidutil::make_ready_future(AsyncOpResult{false, 0, data, 0, 0});
    // The write needs memory that lasts until the system is done with it, so the report is shared
    // and goes into the pending record. A finished write therefore returns this buffer, ID
    // included, and not the caller's data.
    auto report = std::make_shared<std::vector<std::uint8_t>>(reportOf(reportId, data));
    // Capturing by reference is enough here: transfer calls start before it returns and does not
    // keep it.
    const auto start = [&report](HANDLE file, OVERLAPPED* overlapped) {
        return WriteFile(file, report->data(), static_cast<DWORD>(report->size()), nullptr,
                         overlapped);
    };
    return transfer(use.get(), std::move(data), report, start,
                    "WindowsHidDevice::setReport WriteFile fail ");
}

AbstractHidDevice::OpFuture WindowsHidDevice::getReport(Buffer buffer) {
    const HandleUse use(currentSource());
    if (use.get() == INVALID_HANDLE_VALUE)
        return hidutil::make_ready_future(AsyncOpResult{false, 0, buffer, 0, 0});
    // The span points into the caller's vector, which the pending record keeps alive. The vector
    // must not be resized while the read is pending.
    const std::span<std::uint8_t> bytes = bytesOf(buffer);
    const auto start = [bytes](HANDLE file, OVERLAPPED* overlapped) {
        return ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, overlapped);
    };
    return transfer(use.get(), buffer, buffer, start, "WindowsHidDevice::getReport ReadFile fail ");
}

AbstractHidDevice::OpFuture WindowsHidDevice::transfer(HANDLE file, Buffer given,
                                                       Buffer transferred,
                                                       const StartTransfer& start,
                                                       const char* refusalLine) {
    auto overlapped = std::make_unique<OverlappedControl>();
    // An overlapped call may finish at once or report ERROR_IO_PENDING. Both count as accepted,
    // and both signal the event, so the completion handler deals with them alike.
    if (overlapped->event() &&
        (start(file, overlapped->get()) || GetLastError() == ERROR_IO_PENDING)) {
        auto promise = std::make_shared<WindowsEventHandler::OpPromise>(
            AsyncOpResult{false, -2, transferred, 0, 0});
        // Taken before registration, because the promise is moved away there and a waiter thread
        // may complete it immediately.
        OpFuture future = promise->get_future();
        WindowsEventHandler::instance().registerRequest(file, std::move(transferred),
                                                        std::move(overlapped), std::move(promise));
        return future;
    }
    const DWORD error = GetLastError();
    std::cerr << refusalLine << error << std::endl;
    return hidutil::make_ready_future(AsyncOpResult{false, 0, std::move(given), 0, error});
}

// `work` goes into the task as it is: one allocation fewer than behind a std::function of its own.
template <typename Result, typename Work>
hidutil::future<Result> WindowsHidDevice::request(Work work, const Result& ifClosed,
                                                  const Result& ifDropped) {
    // Fetched once, so that a queued task keeps to the source the device had when the request was
    // made, even if the device is closed and reopened in between.
    const std::shared_ptr<HandleSource> lent = currentSource();
    // After a close the worker has ended: a reopened device serves requests in the caller.
    if (!useWorkerThread || !worker.isRunning()) {
        // The call blocks here, and the future is already complete when the caller receives it.
        const HandleUse use(lent);
        return hidutil::make_ready_future(use.get() == INVALID_HANDLE_VALUE ? ifClosed
                                                                            : work(use.get()));
    }
    // A closed device is answered at once with ifClosed, and no task is queued. Later loss of the
    // handle gives ifDropped instead.
    if (!isOpenSettled())
        return hidutil::make_ready_future(ifClosed);
    auto promise = std::make_shared<hidutil::promise<Result>>(ifDropped);
    hidutil::future<Result> future = promise->get_future();
    // The handle is taken when the task runs: it may have been handed over meanwhile. A task that
    // finds none ran between the close of the handle and the worker's stop, and is dropped as the
    // tasks that stop() finds queued are.
    worker.post([promise, lent, work = std::move(work), ifDropped] {
        // The task holds copies of what it needs and no pointer to the device, so it takes no
        // device lock and cannot block close() on it.
        const HandleUse use(lent);
        promise->set_value(use.get() == INVALID_HANDLE_VALUE ? ifDropped : work(use.get()));
    });
    return future;
}

// The count tells the outcomes apart: the buffer's size on success, -1 when the driver refuses, 0
// when the device was closed at the call, and -2 when the request was dropped from the worker.
AbstractHidDevice::OpFuture WindowsHidDevice::setFeature(std::uint8_t reportId, Buffer report) {
    return request<AsyncOpResult>(
        [reportId, report](HANDLE file) {
            return featureRequest(HidD_SetFeature, "HidD_SetFeature", file, reportId, report);
        },
        {false, 0, report, 0, 0}, {false, -2, report, reportId, 0});
}

AbstractHidDevice::OpFuture WindowsHidDevice::getFeature(std::uint8_t reportId, Buffer report) {
    return request<AsyncOpResult>(
        [reportId, report](HANDLE file) {
            return featureRequest(HidD_GetFeature, "HidD_GetFeature", file, reportId, report);
        },
        {false, 0, report, 0, 0}, {false, -2, report, reportId, 0});
}

AbstractHidDevice::StrFuture WindowsHidDevice::stringRequest(AskString ask, ULONG bufferBytes) {
    const auto work = [ask = std::move(ask), bufferBytes](HANDLE file) {
        // The size is given in bytes and the vector counts characters: with 2-byte wchar_t, 1024
        // bytes hold 512 characters. The zero fill means that a driver writing no terminator into
        // a partly used buffer still leaves one.
        std::vector<wchar_t> text(bufferBytes / sizeof(wchar_t));
        if (!ask(file, text.data(), bufferBytes))
            return AsyncStrReqResult{false, {}, GetLastError()};
        // Up to the first NUL, never beyond the buffer.
        return AsyncStrReqResult{
            true, {text.begin(), std::find(text.begin(), text.end(), L'\0')}, 0};
    };
    // Closed and dropped requests both give the default result, so a caller cannot tell them
    // apart.
    return request<AsyncStrReqResult>(work, {}, {});
}

AbstractHidDevice::StrFuture WindowsHidDevice::manufacturerString() {
    return stringRequest(HidD_GetManufacturerString, 1024);
}

AbstractHidDevice::StrFuture WindowsHidDevice::productString() {
    return stringRequest(HidD_GetProductString, 1024);
}

AbstractHidDevice::StrFuture WindowsHidDevice::serialNumberString() {
    return stringRequest(HidD_GetSerialNumberString, 512);
}

AbstractHidDevice::StrFuture WindowsHidDevice::indexedString(int index) {
    const auto ask = [index](HANDLE file, PVOID text, ULONG bytes) {
        return HidD_GetIndexedString(file, static_cast<ULONG>(index), text, bytes);
    };
    return stringRequest(ask, 128);
}

void WindowsHidDevice::cancelIo() {
    // CancelIo reaches the transfers that the calling thread started on this handle; those of
    // other threads go on. Cancelled ones still complete through the event handler, as -2.
    if (CancelIo(nativeHandle()))
        return;
    const DWORD error = GetLastError();
    std::cerr << "CancelIo failed, " << error << std::endl;
}

void WindowsHidDevice::setUseWorkerThread(bool enabled) {
    // Affects later requests; tasks already queued stay with the worker.
    useWorkerThread = enabled;
}

int WindowsHidDevice::usage() const {
    std::lock_guard guard(deviceLock);
    // close() leaves the capabilities in place, so a closed device still reports the usage it had.
    // The value is -1 if none were ever read.
    return caps ? caps->Usage : -1;
}

int WindowsHidDevice::usagePage() const {
    std::lock_guard guard(deviceLock);
    return caps ? caps->UsagePage : -1;
}

std::unique_ptr<LinkCollectionNode> WindowsHidDevice::linkCollections() {
    // Taken before the lock, since it calls currentSource and may wait for a successor.
    const HandleUse use(currentSource());
    std::lock_guard guard(deviceLock);
    if (!caps || caps->NumberLinkCollectionNodes == 0)
        return nullptr;
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(use.get(), &preparsed))
        return nullptr;
    std::vector<HIDP_LINK_COLLECTION_NODE> entries(caps->NumberLinkCollectionNodes);
    // Goes in as the capacity of the array and comes back as the number of nodes written.
    ULONG filled = static_cast<ULONG>(entries.size());
    const NTSTATUS status = HidP_GetLinkCollectionNodes(entries.data(), &filled, preparsed);
    // Freed before the status is looked at, so that the early return does not leak it.
    HidD_FreePreparsedData(preparsed);
    if (status != HIDP_STATUS_SUCCESS || filled == 0)
        return nullptr;
    return treeOf(std::span(entries).first(std::min<std::size_t>(filled, entries.size())));
}

int WindowsHidDevice::reportLength(HidReportType type) const {
    // Has to come before the guard, because isOpenSettled takes the same lock.
    if (!isOpenSettled())
        return 0;
    std::lock_guard guard(deviceLock);
    return reportLengthLocked(type);
}

int WindowsHidDevice::reportLengthLocked(HidReportType type) const {
    if (!caps)
        return 0;
    int length = 0;
    switch (type) {
    case Input:
        length = caps->InputReportByteLength;
        break;
    case Output:
        // Leaves out the ID byte that setReport adds itself: 65 becomes 64. A device without
        // output reports gives 0 - 1, which the max below turns into 0. Input and feature lengths
        // keep the byte, as their buffers carry the ID at byte 0.
        length = caps->OutputReportByteLength - 1;
        break;
    case Feature:
        length = caps->FeatureReportByteLength;
        break;
    }
    return std::max(length, 0);
}

AbstractHidDevice::Buffer WindowsHidDevice::createReportBuffer(HidReportType type) {
    const bool open = isOpenSettled();
    std::lock_guard guard(deviceLock);
    // Unknown capabilities give a null buffer, whereas a closed device whose capabilities are
    // known gives an empty one.
    if (!caps)
        return nullptr;
    return std::make_shared<std::vector<std::uint8_t>>(
        static_cast<std::size_t>(open ? reportLengthLocked(type) : 0));
}

bool WindowsHidDevice::open_impl(int access, int share,
                                 const std::shared_ptr<HidDescriptorHandleBase>& descriptor) {
    std::lock_guard guard(deviceLock);
    // An open device is left as it is; it has to be closed before it can be opened again.
    if (source)
        return false;
    // A null descriptor ends here too, as the cast of a null pointer is null.
    const auto* windows = dynamic_cast<const WindowsDeviceDescriptorHandle*>(descriptor.get());
    if (!windows)
        return false;
    // Bit 1 asks for reading and bit 2 for writing, so access 3 asks for both. The share argument
    // uses the same bits.
    const DWORD desiredAccess =
        ((access & 1) ? GENERIC_READ : 0u) | ((access & 2) ? GENERIC_WRITE : 0u);
    const DWORD shareMode =
        ((share & 1) ? FILE_SHARE_READ : 0u) | ((share & 2) ? FILE_SHARE_WRITE : 0u);
    // The overlapped flag is required: transfer passes an OVERLAPPED and no byte count, and relies
    // on the event to learn of the end.
    const HANDLE opened =
        CreateFileW(windows->path().c_str(), desiredAccess, shareMode, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        std::cerr << "WindowsHidDevice::open_impl CreateFile: " << error << std::endl;
        return false;
    }
    // Must be set before readCapabilities, which uses it. The open succeeds even if the
    // capabilities cannot be read.
    source = std::make_shared<OwnedHandle>(opened);
    readCapabilities();
    return true;
}

void WindowsHidDevice::readCapabilities() {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    // Uses source directly, because open_impl calls this with the lock held and currentSource
    // would lock it again.
    if (!HidD_GetPreparsedData(source->current(), &preparsed)) {
        std::cerr << "Failed to get preparsed data." << std::endl;
        return;
    }
    auto read = std::make_unique<HIDP_CAPS>();
    const NTSTATUS status = HidP_GetCaps(preparsed, read.get());
    HidD_FreePreparsedData(preparsed);
    if (status == HIDP_STATUS_SUCCESS)
        caps = std::move(read);
}

bool WindowsHidDevice::close() {
    std::shared_ptr<HandleSource> closing;
    {
        std::lock_guard guard(deviceLock);
        // Emptying the member under the lock lets one caller win: a second close finds null and
        // returns false. The lock is released before the handle is closed and the worker stopped,
        // so neither wait blocks other users of the device.
        closing = std::move(source);
    }
    // First, so that a worker task waiting for a successor ends at once.
    const bool closed = closing && closing->close();
    worker.stop();
    return closed;
}

} // namespace hid
