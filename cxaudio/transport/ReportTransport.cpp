/*
 * Sends and receives HID reports through overlapped requests with timeouts, cancellation and
 * limited retries, and owns the handles of the interfaces it is given. Writes and the lock use
 * slot 0, whereas reads name their slot. Each request is issued with its slot's event and then
 * handed to collect, which cancels it on timeout, so a call does not return with its request still
 * running. Write and Read do not take the mutex themselves; Lock and Unlock are separate calls.
 */
#include "cxaudio/transport/ReportTransport.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"

namespace cxaudio {
namespace {

// Windows reports a failed file open as INVALID_HANDLE_VALUE but a failed event or mutex creation
// as null, hence two helpers.
void closeIfValid(HANDLE handle) {
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

void closeIfSet(HANDLE handle) {
    if (handle)
        CloseHandle(handle);
}

void closeInterface(CxHidInterface& slot) {
    closeIfValid(slot.readHandle);
    closeIfValid(slot.writeHandle);
    closeIfValid(slot.deviceHandle);
    closeIfSet(slot.event);
    closeIfSet(slot.mutex);
    // The transport owns the path, which must have been allocated with new[].
    delete[] slot.devicePath;
    slot = CxHidInterface{};
}

// Ends a request that did not complete in time. Waiting for it afterwards frees the overlapped
// record; a request that completed just before the cancel reports its own result then.
BOOL cancelAndCollect(HANDLE handle, OVERLAPPED& overlapped, DWORD& transferred) {
    // The request was issued by this thread on this handle, so the cancel reaches it; should
    // the handle have gone, the collection tells.
    CancelIo(handle);
    return GetOverlappedResult(handle, &overlapped, &transferred, TRUE);
}

// Waits up to `timeoutMs` for the request and collects its result.
BOOL collect(HANDLE handle, OVERLAPPED& overlapped, DWORD timeoutMs, DWORD& transferred,
             bool& timedOut) {
    // Stays true even when the request finished just before the cancel and its result is a
    // success, so callers look at the return value first and at `timedOut` only on failure.
    timedOut = WaitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0;
    if (timedOut)
        return cancelAndCollect(handle, overlapped, transferred);
    return GetOverlappedResult(handle, &overlapped, &transferred, FALSE);
}

} // namespace

ReportTransport::ReportTransport(const CxHidInterface& mainInterface, std::uint32_t deviceFlags) {
    slots_[0] = mainInterface;
    slots_[0].flags = deviceFlags;
}

ReportTransport::~ReportTransport() {
    for (std::uint32_t i = 0; i < used_; ++i)
        closeInterface(slots_[i]);
}

// The copy shares its handles and path with the slot, which still owns them, so the caller must
// not release them.
std::int32_t ReportTransport::Info(std::uint32_t index, CxHidInterface* info) const {
    if (index >= used_)
        return StatusInvalidOperation;
    if (!info)
        return StatusInvalidPointer;
    *info = slots_[index];
    return StatusOk;
}

std::int32_t ReportTransport::Add(const CxHidInterface& record) {
    // Slot 0 holds the main interface from the start; the others follow in their order.
    if (used_ >= interfaceSlots)
        return StatusInsufficientMemory;
    // Ownership passes only on StatusOk; a rejected record is still the caller's to close.
    slots_[used_++] = record;
    return StatusOk;
}

// The flag is looked at only when a write has timed out: it does not cut short a wait in progress,
// and retries after a general failure still go ahead.
void ReportTransport::StopReissuingWrites() {
    reissuesStopped_ = true;
}

std::int32_t ReportTransport::Write(const BYTE* report, DWORD length, DWORD pauseMs,
                                    DWORD* written) {
    const HANDLE handle = slots_[0].writeHandle;
    if (handle == INVALID_HANDLE_VALUE)
        return StatusDeviceWriteError;
    std::uint32_t tries = 0;
    std::uint32_t reissues = 0;
    for (;;) {
        // Each attempt gets a fresh record. Writes share slot 0's event with reads on that slot,
        // so the two must not run at once.
        OVERLAPPED overlapped{};
        overlapped.hEvent = slots_[0].event;
        // ERROR_IO_PENDING is the normal answer to an overlapped write; one that completes at once
        // goes through collect as well.
        if (!WriteFile(handle, report, static_cast<std::uint16_t>(length), nullptr, &overlapped) &&
            GetLastError() != ERROR_IO_PENDING) {
            LogMessage(LogIoError, "WriteFile");
            return StatusDeviceWriteError;
        }
        // This pause comes on top of the write timeout, which starts afterwards, and is repeated
        // for each new attempt.
        if (pauseMs)
            Sleep(pauseMs);
        DWORD transferred = 0;
        bool timedOut = false;
        if (collect(handle, overlapped, parameters_.writeTimeoutMs, transferred, timedOut)) {
            if (written)
                *written = transferred;
            return StatusOk;
        }
        const DWORD error = GetLastError();
        // Only a request cancelled after its timeout is issued again here. A limit of 50 allows 51
        // issues, counted apart from `tries`.
        if (timedOut && error == ERROR_OPERATION_ABORTED) {
            if (reissues == parameters_.writeReissues || reissuesStopped_) {
                LogMessage(LogIoFault, "WriteFile: no completion");
                return StatusDeviceWriteError;
            }
            LogValue(LogIoFault, "WriteFile: no completion, issued again",
                     static_cast<std::int32_t>(++reissues));
            continue;
        }
        // Only ERROR_GEN_FAILURE is tried again; with a limit of 5, the fifth such failure ends
        // the write.
        if (++tries >= parameters_.writeTries || error != ERROR_GEN_FAILURE) {
            LogMessage(LogIoError, "GetOverlappedResult::WriteFile");
            return StatusDeviceWriteError;
        }
        LogValue(LogReportIo, "GetOverlappedResult::RetryWrite", static_cast<std::int32_t>(tries));
        Sleep(parameters_.writeRetryPauseMs);
    }
}

ReportTransport::ReadOutcome ReportTransport::ReadOneReport(const CxHidInterface& slot,
                                                            BYTE* buffer, DWORD length,
                                                            DWORD& received) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = slot.event;
    received = 0;
    if (!ReadFile(slot.readHandle, buffer, length, nullptr, &overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
        LogMessage(LogIoError, "ReadFile");
        return ReadOutcome::Failed;
    }
    bool timedOut = false;
    if (collect(slot.readHandle, overlapped, parameters_.readTimeoutMs, received, timedOut))
        return ReadOutcome::Received;
    const DWORD error = GetLastError();
    // A timeout is Failed and not Retry, so a silent device ends Read after one wait.
    if (timedOut && error == ERROR_OPERATION_ABORTED)
        return ReadOutcome::Failed;
    LogMessage(LogIoError, "GetOverlappedResult::ReadFile");
    if (error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_GEN_FAILURE)
        return ReadOutcome::Failed;
    return ReadOutcome::Retry;
}

std::int32_t ReportTransport::Read(std::uint32_t interfaceIndex, BYTE reportId, BYTE* buffer,
                                   DWORD length, DWORD* read) {
    if (interfaceIndex >= interfaceSlots ||
        slots_[interfaceIndex].readHandle == INVALID_HANDLE_VALUE)
        return StatusDeviceReadError;
    const CxHidInterface& slot = slots_[interfaceIndex];
    DWORD received = 0;
    std::int32_t status = StatusDeviceReadError;
    // Failed completions count with the unexpected reports, so that no device keeps a read
    // going for ever.
    for (std::uint32_t counted = 1;; ++counted) {
        const ReadOutcome outcome = ReadOneReport(slot, buffer, length, received);
        if (outcome == ReadOutcome::Failed)
            break;
        // The length is tested first, since buffer[0] means nothing when no byte arrived. A report
        // with another ID is dropped, and the next one overwrites it.
        if (outcome == ReadOutcome::Received && received > 0 && buffer[0] == reportId) {
            status = StatusOk;
            break;
        }
        // With a limit of 1000, the 1001st miss ends the read.
        if (counted > parameters_.readAttempts) {
            LogValue(LogIoFault, "ReadInputReport: Exceeded allowed read attempts",
                     static_cast<std::int32_t>(counted));
            break;
        }
        if (outcome == ReadOutcome::Received)
            LogValue(LogIoFault, "ReadInputReport: Got unexpected report",
                     received > 0 ? buffer[0] : -1);
    }
    // Filled on failure too, possibly with the length of an unexpected report, so only the status
    // shows success.
    if (read)
        *read = received;
    return status;
}

// The caller puts the wanted report ID in buffer[0] beforehand, as HidD_GetInputReport requires.
// No timeout or retry is applied here.
std::int32_t ReportTransport::GetInputReport(HANDLE handle, BYTE* buffer, DWORD length) {
    if (!handle || handle == INVALID_HANDLE_VALUE || !buffer || length == 0)
        return StatusInvalidOperation;
    if (!HidD_GetInputReport(handle, buffer, length)) {
        LogMessage(LogIoError, "HidD_GetInputReport");
        return StatusDeviceReadError;
    }
    return StatusOk;
}

// Only StatusOk means that the mutex is held and needs an Unlock, which must come from the same
// thread.
std::int32_t ReportTransport::Lock() {
    const HANDLE mutex = slots_[0].mutex;
    if (!mutex)
        return StatusSystemError;
    switch (WaitForSingleObject(mutex, parameters_.lockWaitMs)) {
    case WAIT_OBJECT_0:
        return StatusOk;
    case WAIT_FAILED:
        LogMessage(LogIoError, "WaitForSingleObject(MUTEX, WAIT_FAILED)");
        return StatusSystemError;
    case WAIT_TIMEOUT:
        LogMessage(LogIoError, "WaitForSingleObject(MUTEX, WAIT_TIMEOUT)");
        return StatusSystemError;
    // WAIT_ABANDONED lands here: the owning thread ended without releasing. This call fails, but a
    // later Lock can succeed.
    default:
        LogMessage(LogIoError, "WaitForSingleObject(MUTEX)");
        // An abandoned lock is ours now: left held, it would shut out every other thread.
        ReleaseMutex(mutex);
        return StatusSystemError;
    }
}

std::int32_t ReportTransport::Unlock() {
    if (!ReleaseMutex(slots_[0].mutex)) {
        LogMessage(LogIoError, "ReleaseMutex");
        return StatusSystemError;
    }
    return StatusOk;
}

} // namespace cxaudio
