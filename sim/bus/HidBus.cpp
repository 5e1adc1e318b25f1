/*
 * Opens the HID collections of the simulated devices and carries reports between their handles and
 * the chip models. Writes and control requests wait out the device's latency and then run on the
 * worker thread; a chip's input reports finish a pending read or queue on each reading handle.
 * Handles, requests and device records share the device list's mutex. A pending read or write sits
 * in requests_, and whichever path takes it out, be it completion, cancel, close or disconnection,
 * supplies its one result. Completion callbacks wait until the mutex is released, so that they can
 * call the bus again.
 */
#include "sim/bus/HidBus.h"

#include "sim/pnp/TextCase.h"

#include <algorithm>
#include <future>

namespace sim {
namespace {

IoResult failure(IoStatus status, std::uint32_t error = 0) {
    return {.status = status, .error = error};
}

// Sharing is checked both ways: the access of each side must be allowed by the share flags of the
// other. A handle held with shareRead but without shareWrite turns away a second open for reading
// and writing, even if that one shares everything.
bool conflicts(const OpenMode& wanted, const OpenMode& held) {
    return (wanted.read && !held.shareRead) || (wanted.write && !held.shareWrite) ||
           (held.read && !wanted.shareRead) || (held.write && !wanted.shareWrite);
}

// A report of the collection's input length that no chip sent.
std::vector<std::uint8_t> unexpectedReport(const HidHandle& handle, std::uint8_t reportId) {
    const std::size_t length =
        handle.device.collection(handle.collection)->capabilities.inputReportLength;
    // At least one byte, so that the report ID has a place even when the input length is 0. Length
    // 64 and report ID 5 give a 5 followed by 63 zeros.
    std::vector<std::uint8_t> report(std::max<std::size_t>(length, 1));
    report[0] = reportId;
    return report;
}

std::vector<LinkCollection> linkCollectionsOf(const HidCollectionDescription& collection) {
    // A collection described without link collections still yields one, made from its own usage
    // page and usage.
    if (!collection.linkCollections.empty())
        return collection.linkCollections;
    return {
        {.usagePage = collection.capabilities.usagePage, .usage = collection.capabilities.usage}};
}

} // namespace

HidBus::HidBus(const Clock& clock, DeviceList& devices, MachineWorker& worker,
               ReportHandled reportHandled)
    : clock_(clock)
    , devices_(devices)
    , worker_(worker)
    , reportHandled_(std::move(reportHandled)) {}

HidBus::OpenResult HidBus::open(std::wstring_view path, OpenMode mode) {
    std::lock_guard lock(devices_.mutex());
    for (const auto& device : devices_.all()) {
        const auto& paths = device->collectionPaths;
        const auto it = std::ranges::find_if(paths, [&](const std::wstring& candidate) {
            return equalsIgnoringCase(candidate, path);
        });
        if (it == paths.end())
            continue;
        // The position of the path serves as the collection's index from here on, so
        // collectionPaths must keep the order that device.collection() uses.
        const auto collection = static_cast<std::size_t>(it - paths.begin());
        // The device holds weak references only. A handle that neither its owner nor a pending
        // request holds any more has expired and no longer counts for sharing.
        std::erase_if(device->handles, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : device->handles) {
            const auto held = weak.lock();
            if (held && held->collection == collection && conflicts(mode, held->mode))
                return {.error = OpenError::SharingViolation};
        }
        auto handle =
            std::make_shared<HidHandle>(HidHandle{*device, collection, device->generation, mode});
        device->handles.push_back(handle);
        return {.handle = std::move(handle)};
    }
    return {.error = OpenError::NotFound};
}

void HidBus::close(const std::shared_ptr<HidHandle>& handle) {
    Completions completions;
    {
        std::lock_guard lock(devices_.mutex());
        // Done under the same lock as the removal of the requests, so that no new one can start on
        // the handle in between. After a disconnection the handle is already gone from the
        // device's list and the erase finds nothing.
        handle->alive = false;
        std::erase_if(handle->device.handles,
                      [&](const auto& weak) { return weak.lock() == handle; });
        removeRequests([&](const Request& request) { return request.handle == handle; },
                       failure(IoStatus::Cancelled), completions);
    }
    completions.run();
}

std::optional<HidInfo> HidBus::info(const HidHandle& handle) const {
    std::lock_guard lock(devices_.mutex());
    if (!handle.alive)
        return std::nullopt;
    const UsbDescription& d = handle.device.description;
    const HidCollectionDescription& collection = *handle.device.collection(handle.collection);
    return HidInfo{d.vendorId,
                   d.productId,
                   d.version,
                   collection.capabilities,
                   linkCollectionsOf(collection),
                   d.manufacturer,
                   d.product,
                   d.serialNumber,
                   d.indexedStrings};
}

HidBus::StringResult HidBus::string(const HidHandle& handle, StringKind kind,
                                    std::uint32_t index) const {
    // Goes through info(), so the mutex is not held below. A handle that is no longer alive gives
    // NotConnected; a string the device does not have gives DeviceFailure.
    const auto hid = info(handle);
    if (!hid)
        return {.status = IoStatus::NotConnected};
    std::optional<std::wstring> text;
    switch (kind) {
    case StringKind::Manufacturer:
        text = hid->manufacturer;
        break;
    case StringKind::Product:
        text = hid->product;
        break;
    case StringKind::SerialNumber:
        text = hid->serialNumber;
        break;
    case StringKind::Indexed:
        if (const auto it = hid->indexedStrings.find(index); it != hid->indexedStrings.end())
            text = it->second;
        break;
    }
    if (!text)
        return {.status = IoStatus::DeviceFailure};
    return {.text = *text};
}

HidBus::Submission HidBus::write(const std::shared_ptr<HidHandle>& handle,
                                 std::vector<std::uint8_t> report, IoCallback callback) {
    std::lock_guard lock(devices_.mutex());
    if (!handle->alive)
        return {.refusal = failure(IoStatus::NotConnected)};
    Device& device = handle->device;
    const auto fault = device.faults.take(RequestKind::Write, device.description.mode);
    // A refusal is settled before an ID is given out, so the callback is not called. A stalled
    // request does get an ID and an entry but no task, and stays until it is cancelled, its handle
    // is closed or the device leaves.
    if (fault && fault->effect == Fault::Effect::Refuse)
        return {.refusal = failure(IoStatus::InjectedError, fault->error)};
    if (fault && fault->effect == Fault::Effect::Stall)
        ++device.stalledRequests;
    const std::uint64_t id = nextRequest_++;
    requests_.emplace(id,
                      Request{handle, std::move(report), std::move(callback), answerDue(device)});
    // The task carries only the ID. If the request was ended in the meantime, processWrite finds
    // no entry and does nothing.
    if (!fault)
        worker_.at(clock_.nowUs() + device.latencyUs, [this, id] { processWrite(id); });
    else if (fault->effect == Fault::Effect::Fail)
        finishLater(device.latencyUs, id, failure(IoStatus::InjectedError, fault->error));
    return {.request = id, .completesAtOnce = device.writesCompleteAtOnce};
}

HidBus::Submission HidBus::read(const std::shared_ptr<HidHandle>& handle, IoCallback callback) {
    std::unique_lock lock(devices_.mutex());
    if (!handle->alive)
        return {.refusal = failure(IoStatus::NotConnected)};
    Device& device = handle->device;
    const auto fault = device.faults.take(RequestKind::Read, device.description.mode);
    if (fault && fault->effect == Fault::Effect::Refuse)
        return {.refusal = failure(IoStatus::InjectedError, fault->error)};
    if (fault && fault->effect == Fault::Effect::Stall)
        ++device.stalledRequests;
    const std::uint64_t id = nextRequest_++;
    std::optional<std::vector<std::uint8_t>> ready;
    // An unexpected report goes ahead of the handle's queue and leaves the queued reports for
    // later reads.
    if (fault && fault->effect == Fault::Effect::Unexpected) {
        ready = unexpectedReport(*handle, fault->reportId);
    } else if (!fault && !handle->inputReports.empty()) {
        ready = std::move(handle->inputReports.front());
        handle->inputReports.pop_front();
    }
    if (ready) {
        // The callback runs on the caller's thread before read() returns. This request is not
        // entered in requests_, so cancelling its ID has no effect.
        lock.unlock();
        const std::size_t size = ready->size();
        callback({.transferred = size, .data = std::move(*ready)});
        return {.request = id, .completedInline = true};
    }
    requests_.emplace(id, Request{handle, {}, std::move(callback)});
    // Only a read without a fault joins pendingReads, so deliverInput passes over stalled and
    // failing ones. Such a read gets here only when the handle's queue is empty, and deliverInput
    // queues only when no read is pending, which keeps the reports in order.
    if (!fault)
        handle->pendingReads.push_back(id);
    else if (fault->effect == Fault::Effect::Fail)
        finishLater(device.latencyUs, id, failure(IoStatus::InjectedError, fault->error));
    return {.request = id};
}

void HidBus::cancel(std::uint64_t request) {
    std::unique_lock lock(devices_.mutex());
    auto entry = requests_.extract(request);
    // Empty when the request has completed or the worker has already taken it up; the result of
    // that path then stands.
    if (entry.empty())
        return;
    // An ID has to leave pendingReads together with requests_, because deliverInput extracts the
    // front ID and uses the entry without checking that it was found.
    std::erase(entry.mapped().handle->pendingReads, request);
    lock.unlock();
    entry.mapped().callback(failure(IoStatus::Cancelled));
}

void HidBus::runLater(std::int64_t delayUs, std::function<void()> action) {
    worker_.at(clock_.nowUs() + delayUs, std::move(action));
}

// The caller holds the mutex and runs the completions after releasing it. Handles are marked as no
// longer alive rather than destroyed, since their owners may still hold them; reads, writes and
// control requests started on them later get NotConnected.
void HidBus::disconnectLocked(Device& device, Completions& completions) {
    for (const auto& weak : device.handles) {
        if (const auto handle = weak.lock()) {
            handle->alive = false;
            handle->inputReports.clear();
        }
    }
    device.handles.clear();
    removeRequests([&](const Request& request) { return &request.handle->device == &device; },
                   failure(IoStatus::NotConnected), completions);
    // Wakes the control requests stalled in controlRequest. They are not in requests_, so
    // removeRequests does not reach them.
    deviceLeft_.notify_all();
}

IoResult HidBus::setFeature(const std::shared_ptr<HidHandle>& handle,
                            std::vector<std::uint8_t> report, std::uint64_t requester) {
    return controlRequest(handle, std::move(report), Control::SetFeature, requester);
}

IoResult HidBus::getFeature(const std::shared_ptr<HidHandle>& handle,
                            std::vector<std::uint8_t> report, std::uint64_t requester) {
    return controlRequest(handle, std::move(report), Control::GetFeature, requester);
}

IoResult HidBus::getInputReport(const std::shared_ptr<HidHandle>& handle,
                                std::vector<std::uint8_t> report, std::uint64_t requester) {
    return controlRequest(handle, std::move(report), Control::GetInputReport, requester);
}

bool HidBus::cancelStalledRequest(std::uint64_t requester) {
    std::lock_guard lock(devices_.mutex());
    const auto stalled = stalledRequesters_.find(requester);
    if (stalled == stalledRequesters_.end())
        return false;
    // Only sets the flag: the waiting thread sees it, erases the entry itself and returns
    // Cancelled.
    stalled->second = true;
    deviceLeft_.notify_all();
    return true;
}

void HidBus::deliverInput(Device& device, std::size_t collection,
                          std::vector<std::uint8_t> report) {
    Completions completions;
    {
        std::lock_guard lock(devices_.mutex());
        const HidCollectionDescription* target = device.collection(collection);
        if (!device.plugged || !target)
            return;
        const std::uint16_t length = target->capabilities.inputReportLength;
        if (length == 0) {
            device.violations.push_back("input report on a collection without input reports");
            return;
        }
        // Pads with zeros or cuts to the collection's length: 3 bytes on a collection of length 16
        // arrive as 16 bytes.
        report.resize(length);
        for (const auto& weak : device.handles) {
            const auto handle = weak.lock();
            if (!handle || handle->collection != collection || !handle->mode.read)
                continue;
            // Each handle open for reading gets its own copy of the report, which completes one
            // pending read, the oldest, or else joins the queue. A full queue drops its oldest
            // report to make room.
            if (handle->pendingReads.empty()) {
                handle->inputReports.push_back(report);
                if (handle->inputReports.size() > HidHandle::inputQueueLength)
                    handle->inputReports.pop_front();
                continue;
            }
            auto entry = requests_.extract(handle->pendingReads.front());
            handle->pendingReads.pop_front();
            completions.add([callback = std::move(entry.mapped().callback), report] {
                callback({.transferred = report.size(), .data = report});
            });
        }
    }
    completions.run();
}

void HidBus::addViolation(Device& device, std::string text) {
    std::lock_guard lock(devices_.mutex());
    device.violations.push_back(std::move(text));
}

void HidBus::processWrite(std::uint64_t request) {
    std::unique_lock lock(devices_.mutex());
    // Taking the entry out commits the write: a cancel or disconnection from here on no longer
    // finds it, and the callback reports success. The entry also keeps the handle in existence
    // while the chip works. The mutex is free by then, so the chip can call deliverInput or
    // addViolation, which take it themselves.
    auto entry = requests_.extract(request);
    if (entry.empty())
        return;
    lock.unlock();
    Request& write = entry.mapped();
    Device& device = write.handle->device;
    const RealTime takenUp = std::chrono::steady_clock::now();
    device.chip->outputReport(device, write.handle->collection, write.report);
    // Counted first: a device that leaves after this report has left when the write completes.
    countReport(device, write.answerDue, takenUp);
    write.callback({.transferred = write.report.size()});
}

// The request is looked up only when the delay is over, so one that was cancelled or closed in the
// meantime is not completed a second time.
void HidBus::finishLater(std::int64_t delayUs, std::uint64_t request, IoResult result) {
    worker_.at(clock_.nowUs() + delayUs, [this, request, result = std::move(result)] {
        std::unique_lock lock(devices_.mutex());
        auto entry = requests_.extract(request);
        lock.unlock();
        if (!entry.empty())
            entry.mapped().callback(result);
    });
}

// Blocks until the worker has run the request, so it must not be called on the worker thread,
// which would wait for itself. Faults are settled on the caller's thread: a stall waits here until
// the device leaves or cancelStalledRequest is called, and other faults fail at once.
IoResult HidBus::controlRequest(const std::shared_ptr<HidHandle>& handle,
                                std::vector<std::uint8_t> report, Control control,
                                std::uint64_t requester) {
    std::unique_lock lock(devices_.mutex());
    if (!handle->alive)
        return failure(IoStatus::NotConnected);
    Device& device = handle->device;
    if (const auto fault = device.faults.take(RequestKind::Feature, device.description.mode)) {
        if (fault->effect != Fault::Effect::Stall)
            return failure(IoStatus::InjectedError, fault->error);
        ++device.stalledRequests;
        bool& cancelled = stalledRequesters_[requester];
        deviceLeft_.wait(lock, [&] { return !handle->alive || cancelled; });
        // Copied before the erase destroys the flag that the reference names. If the device has
        // left as well, the result is still Cancelled.
        const bool wasCancelled = cancelled;
        stalledRequesters_.erase(requester);
        return failure(wasCancelled ? IoStatus::Cancelled : IoStatus::NotConnected);
    }
    const std::int64_t due = clock_.nowUs() + device.latencyUs;
    const RealTime realDue = answerDue(device);
    lock.unlock();
    // Shared between the caller and the task, because std::function needs a copyable task and a
    // promise cannot be copied.
    auto answer = std::make_shared<std::promise<IoResult>>();
    auto result = answer->get_future();
    worker_.at(due, [this, answer, handle, report = std::move(report), control, realDue] {
        answer->set_value(runControl(handle, report, control, realDue));
    });
    return result.get();
}

IoResult HidBus::runControl(const std::shared_ptr<HidHandle>& handle,
                            std::vector<std::uint8_t> report, Control control, RealTime answerDue) {
    const RealTime takenUp = std::chrono::steady_clock::now();
    {
        // The device may have left while the request waited for its turn, so the handle is checked
        // again. The mutex is released before the chip runs, as in processWrite.
        std::lock_guard lock(devices_.mutex());
        if (!handle->alive)
            return failure(IoStatus::NotConnected);
    }
    Device& device = handle->device;
    ChipModel& chip = *device.chip;
    const std::size_t collection = handle->collection;
    const bool answered =
        control == Control::SetFeature   ? chip.setFeature(device, collection, report)
        : control == Control::GetFeature ? chip.getFeature(device, collection, report)
                                         : chip.getInputReport(device, collection, report);
    // A request the chip did not answer counts as well. Counting comes before the result reaches
    // the waiting caller.
    countReport(device, answerDue, takenUp);
    if (!answered)
        return failure(IoStatus::DeviceFailure);
    const std::size_t size = report.size();
    return {.transferred = size, .data = std::move(report)};
}

HidBus::RealTime HidBus::answerDue(const Device& device) const {
    // Latency is machine time, so dividing by the clock's speed gives real time: 1000 microseconds
    // at speed 2 are due after 500.
    const std::chrono::duration<double, std::micro> latency(double(device.latencyUs) /
                                                            clock_.speed());
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(latency);
}

void HidBus::countReport(Device& device, RealTime answerDue, RealTime takenUp) {
    Completions completions;
    {
        std::lock_guard lock(devices_.mutex());
        // Adds up how long after their due time requests were taken up. Due at 10 ms and taken up
        // at 13 ms adds 3 ms; taken up early adds nothing. The callers note takenUp before the
        // chip runs, so the chip's own time is not included.
        device.lateBy += std::max(takenUp - answerDue, RealTime::duration::zero());
        device.lastReportAt = std::chrono::steady_clock::now();
        if (device.reports++ == 0)
            device.firstReportAt = device.lastReportAt;
        // Called with the mutex held, so callbacks that result from it go into completions and run
        // below, after the release.
        reportHandled_(device, completions);
    }
    completions.run();
}

// The caller holds the mutex and runs the completions once it is released.
void HidBus::removeRequests(const std::function<bool(const Request&)>& which, IoResult result,
                            Completions& completions) {
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (!which(it->second)) {
            ++it;
            continue;
        }
        // Needs the entry's handle and ID, so it comes before the erase. For writes, which are not
        // in pendingReads, it finds nothing.
        std::erase(it->second.handle->pendingReads, it->first);
        completions.add([callback = std::move(it->second.callback), result] { callback(result); });
        it = requests_.erase(it);
    }
}

} // namespace sim
