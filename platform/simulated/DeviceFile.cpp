/*
 * Carries out ReadFile and WriteFile on an opened HID handle, both overlapped and blocking. A call
 * is checked, described by an IoRecord and passed to start, which lists it as in flight, submits
 * it to the machine and then either reports it pending or waits for it. The machine's callback
 * runs complete, which stores the result in the record and the OVERLAPPED and signals the event or
 * the file. The list, the records' results and the signalled flag are shared between threads and
 * change under the kernel's lock, which is released while the machine is called.
 */
#include "platform/simulated/DeviceFile.h"

#include "platform/DeviceFiles.h"
#include "platform/simulated/IoErrors.h"
#include "platform/simulated/Kernel.h"
#include "platform/simulated/ThreadState.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform::simulated {
namespace {

void setOverlapped(LPOVERLAPPED overlapped, ULONG_PTR status, ULONG_PTR transferred) {
    // The program may look at Internal (HasOverlappedIoCompleted) while this runs.
    std::atomic_ref(overlapped->InternalHigh).store(transferred);
    // The status is stored last: a program that polls Internal and sees it leave STATUS_PENDING
    // must already find the final byte count in InternalHigh.
    std::atomic_ref(overlapped->Internal).store(status);
}

} // namespace

DeviceFile::DeviceFile(std::shared_ptr<sim::Machine> machine,
                       std::shared_ptr<sim::HidHandle> handle,
                       const sim::HidCapabilities& capabilities, DWORD access, bool overlapped)
    : machine_(std::move(machine))
    , handle_(std::move(handle))
    , capabilities_(capabilities)
    , access_(access)
    , overlapped_(overlapped) {}

void DeviceFile::handleClosed() {
    // The predicate selects every unfinished request, and they are cancelled before the handle
    // they run on is closed.
    cancel([](const IoRecord&) { return true; });
    machine_->close(handle_);
}

BOOL DeviceFile::read(LPVOID buffer, DWORD length, LPDWORD transferred, LPOVERLAPPED overlapped) {
    const std::size_t reportLength = capabilities_.inputReportLength;
    // A read buffer may be larger than the report, while a write must match it exactly. With
    // reports of 65 bytes, a read accepts 65 or 128 but not 64, and a write accepts only 65. A
    // report length of 0 refuses the call whatever its size.
    if (!acceptable(GENERIC_READ, buffer, reportLength > 0 && length >= reportLength, overlapped))
        return FALSE;
    // The record keeps the caller's buffer, not a copy, because complete writes into it later. It
    // must stay valid until the request is done.
    auto record = std::make_shared<IoRecord>(IoRecord{.overlapped = overlapped,
                                                      .thread = ThreadState::current().id,
                                                      .buffer = static_cast<BYTE*>(buffer),
                                                      .length = length});
    return start(std::move(record), transferred, [this](sim::Machine::IoCallback callback) {
        return machine_->read(handle_, std::move(callback));
    });
}

BOOL DeviceFile::write(LPCVOID buffer, DWORD length, LPDWORD transferred, LPOVERLAPPED overlapped) {
    const std::size_t reportLength = capabilities_.outputReportLength;
    if (!acceptable(GENERIC_WRITE, buffer, reportLength > 0 && length == reportLength, overlapped))
        return FALSE;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // The bytes are copied here, so the request does not depend on the caller's buffer after
    // submission.
    std::vector<std::uint8_t> report(bytes, bytes + length);
    auto record = std::make_shared<IoRecord>(
        IoRecord{.overlapped = overlapped, .thread = ThreadState::current().id});
    return start(std::move(record), transferred,
                 [this, &report](sim::Machine::IoCallback callback) {
                     // Moving out of the captured report is sound because start calls submit at
                     // most once, and before it returns.
                     return machine_->write(handle_, std::move(report), std::move(callback));
                 });
}

std::size_t DeviceFile::cancel(const std::function<bool(const IoRecord&)>& which) {
    std::vector<std::uint64_t> requests;
    std::size_t selected = 0;
    {
        // The numbers are gathered under the lock and the machine is called after it is released,
        // because complete takes the same lock.
        const auto lock = Kernel::instance().lock();
        for (const auto& record : inFlight_) {
            if (record->done || !which(*record))
                continue;
            ++selected;
            if (record->request != 0)
                requests.push_back(record->request);
        }
    }
    for (const std::uint64_t request : requests)
        machine_->cancel(request);
    return selected;
}

bool DeviceFile::acceptable(DWORD neededAccess, const void* buffer, bool lengthFits,
                            LPOVERLAPPED overlapped) const {
    if ((access_ & neededAccess) == 0)
        return failWith(ERROR_ACCESS_DENIED, false);
    if (!buffer || !lengthFits)
        return failWith(ERROR_INVALID_USER_BUFFER, false);
    // A file opened for overlapped I/O requires the record; a blocking file may be given one or
    // none.
    if (overlapped_ && !overlapped)
        return failWith(ERROR_INVALID_PARAMETER, false);
    return true;
}

BOOL DeviceFile::start(std::shared_ptr<IoRecord> record, LPDWORD transferred,
                       const Submit& submit) {
    if (transferred)
        *transferred = 0;
    Kernel& kernel = Kernel::instance();
    LPOVERLAPPED overlapped = record->overlapped;
    {
        const auto lock = kernel.lock();
        if (overlapped && overlapped->hEvent) {
            // The event is resolved before anything is listed or submitted, so a bad handle fails
            // without leaving a record behind.
            record->event = kernel.find<EventObject>(overlapped->hEvent);
            if (!record->event)
                return failWith(ERROR_INVALID_HANDLE, FALSE);
            // An event still set from an earlier request would make a waiter take this one for
            // finished.
            record->event->reset();
        } else {
            signaled_ = false;
        }
        // The pending status must be written before submission. Completion can come at any time
        // after that, and writing it later would wipe out the final status.
        if (overlapped)
            setOverlapped(overlapped, STATUS_PENDING, 0);
        inFlight_.push_back(record);
        noteIssuingThread();
    }
    // The callback owns both the file and the record, so they outlive a handle closed while the
    // request is still running.
    const auto submission = submit([self = shared_from_this(), record](sim::IoResult result) {
        self->complete(*record, result);
    });
    auto lock = kernel.lock();
    if (submission.refusal) {
        // A refused request is taken off the list here, and its error goes to both the OVERLAPPED
        // and the last error.
        std::erase(inFlight_, record);
        const DWORD error = errorOf(*submission.refusal);
        if (overlapped)
            setOverlapped(overlapped, overlappedStatusOf(error), 0);
        return failWith(error, FALSE);
    }
    record->request = submission.request;
    // An overlapped call returns at once with ERROR_IO_PENDING unless the submission says it
    // completes immediately. A blocking file goes on to wait, even if it was given an OVERLAPPED.
    if (overlapped_ && !submission.completesAtOnce && !submission.completedInline)
        return failWith(ERROR_IO_PENDING, FALSE);
    // A kernel change may concern some other object, so the record is tested again after each
    // wake.
    while (!record->done)
        kernel.awaitChange(lock);
    return finish(*record, transferred);
}

void DeviceFile::noteIssuingThread() {
    auto& files = ThreadState::current().filesWithIo;
    // Weak pointers keep the thread's list from holding closed files open; expired entries are
    // dropped on each call.
    const std::weak_ptr<DeviceFile> self = weak_from_this();
    std::erase_if(files, [](const auto& file) { return file.expired(); });
    const bool known = std::any_of(files.begin(), files.end(), [&](const auto& file) {
        // Weak pointers have no equality operator. Two that neither order before the other share
        // the same owner, so they name the same file.
        return !file.owner_before(self) && !self.owner_before(file);
    });
    if (!known)
        files.push_back(self);
}

void DeviceFile::complete(IoRecord& record, const sim::IoResult& result) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    record.error = errorOf(result);
    if (record.error == ERROR_SUCCESS && record.buffer) {
        // The copy is limited to the caller's length: 65 bytes arriving for a buffer of 128 copy
        // and report 65. Writes have no buffer in their record and take the machine's count
        // instead.
        const std::size_t count = std::min<std::size_t>(result.data.size(), record.length);
        std::memcpy(record.buffer, result.data.data(), count);
        record.transferred = static_cast<DWORD>(count);
    } else if (record.error == ERROR_SUCCESS) {
        record.transferred = static_cast<DWORD>(result.transferred);
    }
    record.done = true;
    // The record is found by address, and the callback's own pointer keeps it alive after it
    // leaves the list.
    std::erase_if(inFlight_, [&](const auto& entry) { return entry.get() == &record; });
    // The OVERLAPPED is filled in before the event is set, so a thread woken by the event finds
    // the result in place.
    if (record.overlapped)
        setOverlapped(record.overlapped, overlappedStatusOf(record.error), record.transferred);
    if (record.event)
        record.event->set();
    else
        signaled_ = true;
    kernel.signalChanged();
}

// The count is stored on failure too, and the request's error becomes the calling thread's last
// error.
BOOL DeviceFile::finish(const IoRecord& record, LPDWORD transferred) {
    if (transferred)
        *transferred = record.transferred;
    return record.error == ERROR_SUCCESS ? TRUE : failWith(record.error, FALSE);
}

} // namespace platform::simulated
