/*
 * Implements what the chip families share on top of a HID device: report I/O, access to chip
 * memory, and the register, EEPROM, version, string and patch calls built on that. A memory call
 * runs through MemoryAccess, which checks it and takes the lock of slot 0, then TransferMemory,
 * which cuts the range into chunks, then TransferChunk, which exchanges the reports of one chunk.
 * The chip parameters and this object's own copy of the memory layouts steer the way.
 * AutoConfigure works out the EEPROM state on which the storage, serial number and text calls
 * depend, so it belongs before them.
 */
#include "cxaudio/CxAudioHidDevice.h"

#include "cxaudio/ApplyPatch.h"
#include "cxaudio/ArgumentChecks.h"
#include "cxaudio/ChipFamilyTable.h"
#include "cxaudio/DeclaredRecord.h"
#include "cxaudio/EepromContents.h"
#include "cxaudio/EepromLayout.h"
#include "cxaudio/EepromSizeCode.h"
#include "cxaudio/EepromStrings.h"
#include "cxaudio/FormattedLog.h"
#include "cxaudio/Log.h"
#include "cxaudio/PatchFileInfo.h"
#include "cxaudio/PatchProgress.h"
#include "cxaudio/PatchState.h"
#include "cxaudio/S37VerifyStep.h"
#include "cxaudio/S37WriteStep.h"
#include "cxaudio/SerialNumberWriter.h"
#include "cxaudio/StatusCode.h"
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace cxaudio {
namespace {

// AccessWrite is the highest direction; the checks refuse a number above it.
constexpr std::uint32_t lastDirection = AccessWrite;
// The chip text in the EEPROM is read up to this size, terminator included.
constexpr std::uint32_t chipTextSize = 100;
// The EEPROM write test writes one byte of the configuration block and puts it back.
constexpr std::uint32_t eepromTestAddress = 43;
constexpr BYTE eepromTestByte = 'T';
// Where the EEPROM holds the 16-bit size of its storage area.
constexpr std::uint32_t storageSizeAddress = 5;
constexpr std::int32_t storageAreaEndGap = 4;
constexpr std::uint32_t firmwareVersionBytes = 16;
// The buffers the version texts want, terminator included.
constexpr std::uint32_t firmwareVersionTextSize = 28;
// Three numbers of two hex digits, two dashes and the terminator: 6 + 2 + 1.
constexpr std::uint32_t patchVersionTextSize = 9;
constexpr std::uint32_t chipVersionTextSize = 3;
constexpr std::size_t chipCodeTextSize = 8;
// USB strings are read into a buffer of this size.
constexpr std::size_t usbStringBytes = 254;
constexpr WCHAR usEnglishLanguageId = 0x0409;

// A text that snprintf could not put whole into the buffer is a failure.
std::int32_t formattingOutcome(int length, char* buffer, std::uint32_t size,
                               const char* failureText) {
    // snprintf returns the length the whole text needs, without the terminator. In a 9-byte buffer
    // a length of 8 fits and 9 does not; a negative length is a formatting error. In both failing
    // cases the buffer is emptied, so no cut-off text is taken for a version. The size must be at
    // least 1, which the callers settle with PrepareOutBuffer.
    if (length >= 0 && static_cast<std::uint32_t>(length) < size)
        return StatusOk;
    buffer[0] = 0;
    LogMessage(LogError, failureText);
    return StatusSystemError;
}

void logEepromHeader(const BYTE (&header)[2], const char* magicLabel, const char* sizeCodeLabel) {
    LogValue(LogConnection, magicLabel, header[0]);
    LogValue(LogConnection, sizeCodeLabel, header[1]);
}

// Device handles mark "none" with INVALID_HANDLE_VALUE, events and mutexes with null, hence the
// two closing helpers.
void closeIfValid(HANDLE handle) {
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

void closeIfSet(HANDLE handle) {
    if (handle)
        CloseHandle(handle);
}

// Ends a request that did not complete in time. Waiting for it afterwards frees the overlapped
// record; a request that completed just before the cancel reports its own result then.
BOOL cancelAndCollect(HANDLE handle, OVERLAPPED& overlapped, DWORD& transferred) {
    // The request was issued by this thread on this handle, so the cancel reaches it; should
    // the handle have gone, the collection tells.
    CancelIo(handle);
    // The wait is needed because the system writes to the overlapped record and the data buffer
    // until the request is finished, and the record lives in the caller's stack frame. A request
    // that really was cancelled yields FALSE with ERROR_OPERATION_ABORTED, which the callers look
    // for together with timedOut.
    return GetOverlappedResult(handle, &overlapped, &transferred, TRUE);
}

// Waits up to `timeoutMs` for the request and collects its result.
BOOL collect(HANDLE handle, OVERLAPPED& overlapped, DWORD timeoutMs, DWORD& transferred,
             bool& timedOut) {
    // Any result other than WAIT_OBJECT_0 counts as a timeout, a failed wait included, so that the
    // request is cancelled and collected rather than left running.
    timedOut = WaitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0;
    if (timedOut)
        return cancelAndCollect(handle, overlapped, transferred);
    return GetOverlappedResult(handle, &overlapped, &transferred, FALSE);
}

// Compares the bytes sent with the payload that came back. The mismatch counters add up over the
// chunks of a transfer, while verifiedBytes starts again at index 0 and so describes the latest
// chunk. A mismatch does not fail the transfer: it still ends with StatusOk, and the caller has to
// look at mismatchCount.
void recordVerification(const CxMemoryLayout& layout, const MemoryChunk& chunk,
                        const MemoryReport& answer, CxTransferResult& record) {
    for (std::uint32_t i = 0; i < chunk.count; ++i) {
        const std::uint8_t written = chunk.data[i];
        const std::uint8_t readBack = answer[layout.inputPayloadOffset + i];
        const bool mismatch = written != readBack;
        if (i < CxTransferResult::chunkBytes)
            record.verifiedBytes[i] = {mismatch, chunk.address + i, written, readBack, {}};
        record.mismatchCount += mismatch;
        record.secondMismatchCount += mismatch;
    }
    record.verified = 1;
}

// Books one finished chunk. transferredCount also gives the next chunk its address, so this must
// run once per chunk. For 16 bytes at 0x20 the last address is 0x2F; a count of zero would give an
// address below the first, but TransferChunk refuses such a chunk beforehand. The addresses are
// those of the chunk until MemoryAccess replaces them with those of the whole transfer.
void recordChunk(const MemoryChunk& chunk, const std::uint8_t* data, CxTransferResult& record) {
    record.transferredCount += chunk.count;
    record.remainingCount -= chunk.count;
    record.lastChunkCount = chunk.count;
    record.firstAddress = chunk.address;
    record.lastAddress = chunk.address + chunk.count - 1;
    std::copy_n(data, std::min<std::size_t>(chunk.count, CxTransferResult::chunkBytes),
                record.lastChunkData);
}

} // namespace

CxAudioHidDevice::CxAudioHidDevice(const CxChipFamily& family, std::uint32_t deviceFlags,
                                   const CxHidInterface& mainInterface)
    : family_(family)
    , chipParameters_(family.chipParameters)
    , deviceType_(family.deviceType) {
    // The layouts are copied because MatchEepromPayloadToChip may lower a payload size for this
    // one device, and the family's table must not change with it. A family without layouts leaves
    // memoryLayout_ unset here, and CheckMemoryAccess refuses when it is null.
    if (family.memoryLayout) {
        std::copy_n(family.memoryLayout, memoryTypeCount, memoryLayouts_);
        memoryLayout_ = memoryLayouts_;
    }
    // The object takes over the handles and the path of the main interface: the destructor closes
    // and frees them, so the caller must not.
    interfaces_[0] = mainInterface;
    interfaces_[0].flags = deviceFlags;
    usedInterfaces_ = 1;
}

CxAudioHidDevice::~CxAudioHidDevice() {
    for (std::uint32_t i = 0; i < usedInterfaces_; ++i)
        CloseInterface(interfaces_[i]);
}

// Releases what the slot owns, including the path, which must have been allocated with new[].
// Blanking the slot afterwards keeps stale handles from being used or closed a second time.
void CxAudioHidDevice::CloseInterface(CxHidInterface& slot) {
    closeIfValid(slot.readHandle);
    closeIfValid(slot.writeHandle);
    closeIfValid(slot.deviceHandle);
    closeIfSet(slot.event);
    closeIfSet(slot.mutex);
    delete[] slot.devicePath;
    slot = CxHidInterface{};
}

// A found interface carries a new reference that the caller must release. The count is raised here
// for the main interface and for those of the families alike, so an ExtraInterface override must
// not raise it too. It can rely on a name that is not null.
ICxAudioBase* CxAudioHidDevice::QueryInterface(const char* name) {
    if (!name)
        return nullptr;
    ICxAudioBase* found = IsInterfaceName(name, "ICxAudioHidDev")
                              ? static_cast<ICxAudioHidDev*>(this)
                              : ExtraInterface(name);
    if (found)
        AddRef();
    return found;
}

ICxAudioBase* CxAudioHidDevice::ExtraInterface(const char* /*name*/) {
    return nullptr;
}

// Compares without regard to case. The loop stops at the end of the shorter name, and the last
// comparison is true only if both end there: "ICxAudioHidDev" against "ICxAudioHidDevIO" leaves a
// terminator against an "I" and fails. The casts keep negative char values away from tolower,
// which does not accept them.
bool CxAudioHidDevice::IsInterfaceName(const char* name, const char* interfaceName) {
    for (; *name && *interfaceName; ++name, ++interfaceName) {
        if (std::tolower(static_cast<unsigned char>(*name)) !=
            std::tolower(static_cast<unsigned char>(*interfaceName)))
            return false;
    }
    return *name == *interfaceName;
}

long CxAudioHidDevice::AddRef() {
    return ++referenceCount_;
}

// Lowers the count only while it is above zero. The exchange succeeds for one thread per step, so
// just one caller sees the step from 1 to 0 and deletes the object. After that only the local
// count is used, since the members are gone. A count of 3 returns 2; a count of 1 deletes and
// returns 0.
long CxAudioHidDevice::Release() {
    long count = referenceCount_.load();
    while (count > 0 && !referenceCount_.compare_exchange_weak(count, count - 1)) {
    }
    if (count == 1)
        delete this;
    return count > 0 ? count - 1 : 0;
}

std::int32_t CxAudioHidDevice::GetDeviceInfo(CxHidInterface* info) const {
    return GetInterfaceInfo(0, info);
}

std::int32_t CxAudioHidDevice::GetInterfaceInfo(std::uint32_t index, CxHidInterface* info) const {
    if (index >= usedInterfaces_)
        return StatusInvalidOperation;
    if (!info)
        return StatusInvalidPointer;
    *info = interfaces_[index];
    return StatusOk;
}

// On success the object owns the record's handles and path and releases them in its destructor.
// When the slots are full the record stays with the caller.
std::int32_t CxAudioHidDevice::AddInterface(const CxHidInterface& record) {
    // Slot 0 holds the main interface from the start; the others follow in their order.
    if (usedInterfaces_ >= interfaceSlots)
        return StatusInsufficientMemory;
    interfaces_[usedInterfaces_++] = record;
    return StatusOk;
}

// WriteReport looks at the flag after each write that timed out, so a write already waiting then
// fails instead of being issued again. Retries after a general failure are not affected.
void CxAudioHidDevice::StopReissuingWrites() {
    reissuesStopped_ = true;
}

std::int32_t CxAudioHidDevice::WriteOutputReport(const BYTE* report, DWORD length, DWORD* written) {
    return WriteReport(report, length, 0, written);
}

// Sends one report and keeps two separate budgets. Writes that time out are issued again up to
// writeReissues times, so a value of 2 allows three issues. Completions with ERROR_GEN_FAILURE are
// tried up to writeTries times in all, so a value of 3 allows two retries. Any other error ends
// the write at once. `written` is set on success only.
std::int32_t CxAudioHidDevice::WriteReport(const BYTE* report, DWORD length, DWORD pauseMs,
                                           DWORD* written) {
    const HANDLE handle = interfaces_[0].writeHandle;
    if (handle == INVALID_HANDLE_VALUE)
        return StatusDeviceWriteError;
    std::uint32_t tries = 0;
    std::uint32_t reissues = 0;
    for (;;) {
        // A new record for each issue, but the event belongs to the slot, and reads on slot 0 use
        // the same one. Requests running side by side there would wake each other's waits, which
        // is why a report exchange needs LockAccess around it, as MemoryAccess does.
        OVERLAPPED overlapped{};
        overlapped.hEvent = interfaces_[0].event;
        // The length goes out as a 16-bit value, so it must not exceed 65535. ERROR_IO_PENDING is
        // the normal answer of an overlapped write, not a failure.
        if (!WriteFile(handle, report, static_cast<std::uint16_t>(length), nullptr, &overlapped) &&
            GetLastError() != ERROR_IO_PENDING) {
            LogMessage(LogIoError, "WriteFile");
            return StatusDeviceWriteError;
        }
        // The pause lies between issuing the write and waiting for it, so it comes on top of the
        // write timeout.
        if (pauseMs)
            Sleep(pauseMs);
        DWORD transferred = 0;
        bool timedOut = false;
        if (collect(handle, overlapped, transport_.writeTimeoutMs, transferred, timedOut)) {
            if (written)
                *written = transferred;
            return StatusOk;
        }
        const DWORD error = GetLastError();
        // Only a request that was truly cancelled counts as missing its completion. One that
        // finished just before the cancel was collected as a success above, and issuing it again
        // would send the report twice.
        if (timedOut && error == ERROR_OPERATION_ABORTED) {
            if (reissues == transport_.writeReissues || reissuesStopped_) {
                LogMessage(LogIoFault, "WriteFile: no completion");
                return StatusDeviceWriteError;
            }
            LogValue(LogIoFault, "WriteFile: no completion, issued again",
                     static_cast<std::int32_t>(++reissues));
            continue;
        }
        if (++tries >= transport_.writeTries || error != ERROR_GEN_FAILURE) {
            LogMessage(LogIoError, "GetOverlappedResult::WriteFile");
            return StatusDeviceWriteError;
        }
        LogValue(LogReportIo, "GetOverlappedResult::RetryWrite", static_cast<std::int32_t>(tries));
        Sleep(transport_.writeRetryPauseMs);
    }
}

// Reads one report of whatever ID comes next. Failed tells ReadInputReport to give up: the read
// could not be issued, it timed out, or the device is gone or reports a general failure. Other
// completion errors give Retry, which leaves the decision to the caller's count.
CxAudioHidDevice::ReadOutcome CxAudioHidDevice::ReadOneReport(const CxHidInterface& slot,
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
    if (collect(slot.readHandle, overlapped, transport_.readTimeoutMs, received, timedOut))
        return ReadOutcome::Received;
    const DWORD error = GetLastError();
    if (timedOut && error == ERROR_OPERATION_ABORTED)
        return ReadOutcome::Failed;
    LogMessage(LogIoError, "GetOverlappedResult::ReadFile");
    if (error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_GEN_FAILURE)
        return ReadOutcome::Failed;
    return ReadOutcome::Retry;
}

// Reads until a report with the wanted ID arrives. Reports with another ID are taken from the
// queue and dropped, so nobody else will see them. `read` receives the size of the last report
// even when the call fails.
std::int32_t CxAudioHidDevice::ReadInputReport(std::uint32_t interfaceIndex, BYTE reportId,
                                               BYTE* buffer, DWORD length, DWORD* read) {
    if (interfaceIndex >= interfaceSlots ||
        interfaces_[interfaceIndex].readHandle == INVALID_HANDLE_VALUE)
        return StatusDeviceReadError;
    const CxHidInterface& slot = interfaces_[interfaceIndex];
    DWORD received = 0;
    std::int32_t status = StatusDeviceReadError;
    // Failed completions count with the unexpected reports, so that no device keeps a read
    // going for ever.
    for (std::uint32_t counted = 1;; ++counted) {
        const ReadOutcome outcome = ReadOneReport(slot, buffer, length, received);
        if (outcome == ReadOutcome::Failed)
            break;
        if (outcome == ReadOutcome::Received && received > 0 && buffer[0] == reportId) {
            status = StatusOk;
            break;
        }
        // The check follows the read, so readAttempts set to 3 allows four reads: the counts 1, 2
        // and 3 go on, and 4 ends the loop.
        if (counted > transport_.readAttempts) {
            LogValue(LogIoFault, "ReadInputReport: Exceeded allowed read attempts",
                     static_cast<std::int32_t>(counted));
            break;
        }
        if (outcome == ReadOutcome::Received)
            LogValue(LogIoFault, "ReadInputReport: Got unexpected report",
                     received > 0 ? buffer[0] : -1);
    }
    if (read)
        *read = received;
    return status;
}

std::int32_t CxAudioHidDevice::ReadMainInputReport(BYTE reportId, BYTE* buffer, DWORD length,
                                                   DWORD* read) {
    return ReadInputReport(0, reportId, buffer, length, read);
}

// Asks the device directly for its current report instead of waiting for the next queued one. The
// first byte of the buffer must already hold the report ID. Null and INVALID_HANDLE_VALUE are both
// refused, as either may stand for a missing handle.
std::int32_t CxAudioHidDevice::GetInputReport(HANDLE handle, BYTE* buffer, DWORD length) {
    if (!handle || handle == INVALID_HANDLE_VALUE || !buffer || length == 0)
        return StatusInvalidOperation;
    if (!HidD_GetInputReport(handle, buffer, length)) {
        LogMessage(LogIoError, "HidD_GetInputReport");
        return StatusDeviceReadError;
    }
    return StatusOk;
}

// Takes the mutex of slot 0, waiting at most lockWaitMs. Each success needs one UnlockAccess from
// the same thread, because Windows lets only the owning thread release a mutex. An owner may take
// it again, but must then release it as many times. After any failure the caller does not hold the
// lock and must not unlock it.
std::int32_t CxAudioHidDevice::LockAccess() {
    const HANDLE mutex = interfaces_[0].mutex;
    if (!mutex)
        return StatusSystemError;
    switch (WaitForSingleObject(mutex, transport_.lockWaitMs)) {
    case WAIT_OBJECT_0:
        return StatusOk;
    case WAIT_FAILED:
        LogMessage(LogIoError, "WaitForSingleObject(MUTEX, WAIT_FAILED)");
        return StatusSystemError;
    case WAIT_TIMEOUT:
        LogMessage(LogIoError, "WaitForSingleObject(MUTEX, WAIT_TIMEOUT)");
        return StatusSystemError;
    default:
        LogMessage(LogIoError, "WaitForSingleObject(MUTEX)");
        // An abandoned lock is ours now: left held, it would shut out every other thread.
        ReleaseMutex(mutex);
        return StatusSystemError;
    }
}

std::int32_t CxAudioHidDevice::UnlockAccess() {
    if (!ReleaseMutex(interfaces_[0].mutex)) {
        LogMessage(LogIoError, "ReleaseMutex");
        return StatusSystemError;
    }
    return StatusOk;
}

// A null context leaves the earlier one in place, and a null function switches the callback off.
// SetProgressCallback stores into the same callbackContext_, so the last non-null context given to
// either is passed to both callbacks. The returned function can be put back later, but the context
// it ran with is not returned.
CxTransferCallback CxAudioHidDevice::SetTransferCallback(void* context,
                                                         CxTransferCallback function) {
    if (context)
        callbackContext_ = context;
    const CxTransferCallback previous = transferCallback_;
    transferCallback_ = function;
    return previous;
}

// The order of the checks decides which status a call with several errors gets. The count is not
// compared with bufferSize, because TransferMemory shortens a read to the buffer and repeats a
// short buffer on a write.
std::int32_t CxAudioHidDevice::CheckMemoryAccess(std::uint32_t direction, std::uint32_t memoryType,
                                                 std::uint32_t address, std::uint32_t count,
                                                 const BYTE* buffer,
                                                 std::uint32_t bufferSize) const {
    if (!ChipFamilyOfType(deviceType_))
        return StatusInvalidDeviceType;
    if (!memoryLayout_ || direction > lastDirection)
        return StatusInvalidOperation;
    if (memoryType >= memoryTypeCount)
        return StatusInvalidMemoryType;
    const CxMemoryLayout& layout = memoryLayout_[memoryType];
    const std::uint32_t needed = direction == AccessRead ? MemoryReadable : MemoryWritable;
    if (!(layout.accessBits & needed))
        return StatusInvalidMemoryAccess;
    if (address < layout.lowestStartAddress || address > layout.highestStartAddress)
        return StatusInvalidMemoryAddress;
    // Must come before the range check below, where count - 1 relies on a count of at least 1.
    if (count == 0)
        return StatusInvalidMemoryAccess;
    // Calculated in 64 bits so that the sum cannot wrap: address 0xFFFFFFFF with a count of 2
    // gives 0x100000000 and is refused, where 32 bits would give 0 and pass. With a highest
    // address of 0x7FF, 16 bytes from 0x7F0 just fit and 17 do not.
    if (std::uint64_t{address} + count - 1 > layout.highestAddress)
        return StatusInvalidMemoryAddress;
    if (!buffer)
        return StatusNullBuffer;
    if (bufferSize == 0)
        return StatusZeroBufferSize;
    return StatusOk;
}

// Holds the lock over the whole transfer, so the chunks of two calls do not mix on the device. An
// error of the transfer takes precedence over one of the unlocking. Once the transfer has started,
// the result is filled even if it fails, so the caller can see how far it got; a refused argument
// or a missing lock leaves it untouched.
std::int32_t CxAudioHidDevice::MemoryAccess(std::uint32_t direction, std::uint32_t memoryType,
                                            std::uint32_t options, std::uint32_t address,
                                            std::uint32_t count, BYTE* buffer,
                                            std::uint32_t bufferSize, CxTransferResult* result) {
    const std::int32_t invalid =
        CheckMemoryAccess(direction, memoryType, address, count, buffer, bufferSize);
    if (invalid != StatusOk)
        return invalid;
    const std::int32_t locked = LockAccess();
    if (locked != StatusOk)
        return locked;
    CxTransferResult record;
    std::int32_t status =
        TransferMemory(direction, memoryType, options, address, count, buffer, bufferSize, record);
    const std::int32_t unlocked = UnlockAccess();
    if (status == StatusOk)
        status = unlocked;
    if (result) {
        // The chunks left their own addresses in the record; these are the ones of the whole
        // transfer. 40 bytes from 0x100 end at 0x127. If nothing was transferred, the last address
        // lies one below the first, so transferredCount must be looked at first.
        record.firstAddress = address;
        record.lastAddress = address + record.transferredCount - 1;
        CopyToDeclaredSize(record, result);
    }
    return status;
}

// Expects checked arguments and a held lock. It returns at the first chunk that fails, and the
// record then tells what was done before it.
std::int32_t CxAudioHidDevice::TransferMemory(std::uint32_t direction, std::uint32_t memoryType,
                                              std::uint32_t options, std::uint32_t address,
                                              std::uint32_t count, BYTE* buffer,
                                              std::uint32_t bufferSize, CxTransferResult& record) {
    const CxMemoryLayout& layout = memoryLayout_[memoryType];
    // A read of 100 bytes into a 64-byte buffer becomes a read of 64 and succeeds; requestedCount
    // shows the shortened number.
    if (direction == AccessRead)
        count = std::min(count, bufferSize);
    record.direction = direction;
    record.memoryType = memoryType;
    record.requestedCount = count;
    record.remainingCount = count;
    const bool verify = direction == AccessWrite && (options & memoryAccessVerify);
    // Each round takes what is left, up to maxPayload: 40 bytes with a payload of 16 go as 16, 16
    // and 8. maxPayload must not exceed memoryReportSize, since the local data array is filled
    // before TransferChunk checks whether the chunk fits.
    while (record.remainingCount > 0) {
        const std::uint32_t done = record.transferredCount;
        MemoryChunk chunk{direction,
                          memoryType,
                          options,
                          address + done,
                          std::min<std::uint32_t>(record.remainingCount, layout.maxPayload),
                          nullptr};
        std::uint8_t data[memoryReportSize] = {};
        // A short buffer repeats over a longer range.
        for (std::uint32_t i = 0; direction == AccessWrite && i < chunk.count; ++i)
            data[i] = buffer[(done + i) % bufferSize];
        chunk.data = data;
        MemoryReport answer{};
        const std::int32_t status = TransferChunk(layout, chunk, verify, answer);
        if (status != StatusOk)
            return status;
        if (direction == AccessRead) {
            // The bytes read also go into the local array, because recordChunk stores them from
            // there.
            std::copy_n(answer.begin() + layout.inputPayloadOffset, chunk.count, data);
            std::copy_n(data, chunk.count, buffer + done);
        }
        if (verify)
            recordVerification(layout, chunk, answer, record);
        recordChunk(chunk, data, record);
        // The callback runs with the lock held and after the chunk was counted. A nonzero answer
        // gives StatusAborted even if this was the last chunk, and what was already written stays
        // written.
        if (ReportTransfer(record) != 0)
            return StatusAborted;
    }
    return StatusOk;
}

// A read sends a request and takes the answer. A write needs an input report only if it is to be
// verified or if the family answers writes. To verify on a family that does not, the same report
// is turned into a read request and sent again. The answer then holds the bytes recordVerification
// compares.
std::int32_t CxAudioHidDevice::TransferChunk(const CxMemoryLayout& layout, const MemoryChunk& chunk,
                                             bool verify, MemoryReport& answer) {
    const CxHidInterface& main = interfaces_[0];
    // The lengths come from the device, but the report buffers hold memoryReportSize bytes, so the
    // smaller of the two applies.
    const DWORD outputLength = std::min<DWORD>(main.outputReportLength, memoryReportSize);
    const DWORD inputLength = std::min<DWORD>(main.inputReportLength, memoryReportSize);
    if (chunk.count == 0 ||
        !MemoryChunkFits(family_, layout, chunk.count, outputLength, inputLength))
        return StatusInvalidConfiguration;
    MemoryReport report = BuildMemoryReport(family_, layout, chunk);
    const bool write = chunk.direction == AccessWrite;
    DWORD written = 0;
    std::int32_t status =
        WriteReport(report.data(), outputLength,
                    write ? layout.writePauseMs : layout.readRequestPauseMs, &written);
    if (status != StatusOk)
        return status;
    const bool answersWrites = (family_.familyFlags & FamilyAnswersWrites) != 0;
    if (verify && !answersWrites) {
        TurnIntoReadRequest(family_, layout, chunk.count, report);
        status = WriteReport(report.data(), outputLength, layout.readRequestPauseMs, &written);
        if (status != StatusOk)
            return status;
    }
    // Only a write that nothing answers may end here. An answering family's report is read even
    // without verification; left in the queue, it would be taken for the answer to the next
    // request with the same report ID.
    if (write && !verify && !answersWrites)
        return StatusOk;
    DWORD received = 0;
    status = ReadMainInputReport(layout.inputReportId, answer.data(), inputLength, &received);
    // A report with the right ID but too few bytes would leave part of the payload at the zeros
    // the answer started with.
    if (status == StatusOk && received < layout.inputPayloadOffset + chunk.count)
        return StatusDeviceReadError;
    return status;
}

std::int32_t CxAudioHidDevice::GetEepromConfig(CxEepromConfig* config) const {
    if (!config)
        return StatusNullBuffer;
    *config = eepromConfig_;
    return StatusOk;
}

// The path stays the property of the object and is freed with it, so the caller must neither free
// it nor keep it longer.
const WCHAR* CxAudioHidDevice::GetDevicePath() const {
    return interfaces_[0].devicePath;
}

// Zero lets the transfer go on, so a device without a callback is not interrupted.
int CxAudioHidDevice::ReportTransfer(CxTransferResult& record) {
    return transferCallback_ ? transferCallback_(callbackContext_, record.transferredCount, &record)
                             : 0;
}

int CxAudioHidDevice::ReportProgress(std::uint32_t processed, CxTransferResult* result) {
    return progressCallback_ ? progressCallback_(callbackContext_, processed, result) : 0;
}

CxProgressCallback CxAudioHidDevice::SetProgressCallback(void* context,
                                                         CxProgressCallback function) {
    if (context)
        callbackContext_ = context;
    const CxProgressCallback previous = progressCallback_;
    progressCallback_ = function;
    return previous;
}

std::int32_t CxAudioHidDevice::GetEepromSize() const {
    return eepromSize_;
}

// -1 means that the size has not been found out, 0 that the EEPROM is known to have no usable
// storage area. AccessStorage answers the two with different statuses.
std::int32_t CxAudioHidDevice::GetStorageSize() const {
    return storageSize_;
}

std::int32_t CxAudioHidDevice::GetStorageAddress() const {
    return storageAddress_;
}

std::int32_t CxAudioHidDevice::IsRestartRequired() const {
    return restartRequired_;
}

std::int32_t CxAudioHidDevice::IsMemoryTypeWritable(std::uint32_t memoryType) const {
    return ChipFamilyOfType(deviceType_) && memoryLayout_ && memoryType < memoryTypeCount &&
           (memoryLayout_[memoryType].accessBits & MemoryWritable);
}

// Virtual, and a family may put another memory in the EEPROM's place: the CX20805 overrides it for
// its flash. Callers such as EepromReadText then follow along.
std::int32_t CxAudioHidDevice::EepromRead(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                          std::uint32_t bufferSize, CxTransferResult* result) {
    return MemoryRead(eepromMemoryType, 0, address, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDevice::EepromWrite(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                           std::uint32_t bufferSize, CxTransferResult* result) {
    return MemoryWrite(eepromMemoryType, 0, address, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDevice::RegisterRead(std::uint32_t address, std::uint32_t count,
                                            BYTE* buffer, std::uint32_t bufferSize,
                                            CxTransferResult* result) {
    return MemoryRead(registerMemoryType, 0, address, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDevice::RegisterWrite(std::uint32_t address, std::uint32_t count,
                                             BYTE* buffer, std::uint32_t bufferSize,
                                             CxTransferResult* result) {
    return MemoryWrite(registerMemoryType, 0, address, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDevice::MemoryRead(std::uint32_t memoryType, std::uint32_t options,
                                          std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                          std::uint32_t bufferSize, CxTransferResult* result) {
    return MemoryAccess(AccessRead, memoryType, options, address, count, buffer, bufferSize,
                        result);
}

std::int32_t CxAudioHidDevice::MemoryWrite(std::uint32_t memoryType, std::uint32_t options,
                                           std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                           std::uint32_t bufferSize, CxTransferResult* result) {
    return MemoryAccess(AccessWrite, memoryType, options, address, count, buffer, bufferSize,
                        result);
}

std::int32_t CxAudioHidDevice::MemoryFill(std::uint32_t memoryType, std::uint32_t address,
                                          std::uint32_t count, BYTE value) {
    // The write repeats its one-byte buffer over the whole range.
    return MemoryWrite(memoryType, 0, address, count, &value, 1, nullptr);
}

// Returns the value it replaces, or -1 for an index out of range. As -1 is also the value of a
// parameter the chip lacks, it does not prove a bad index.
std::int32_t CxAudioHidDevice::SetChipParameter(std::int32_t index, std::int32_t value) {
    if (index < 0 || index >= chipParameterCount)
        return -1;
    const std::int32_t previous = chipParameters_[index];
    chipParameters_[index] = value;
    return previous;
}

// The address of the chip code is searched for on the first request. 0 means not searched yet, and
// the outcome is kept, including -1 for not found. The search needs the flags that AutoConfigure
// sets, so a request made before it can store a -1 that later requests then return.
std::int32_t CxAudioHidDevice::GetChipParameter(std::int32_t index) {
    if (index < 0 || index >= chipParameterCount)
        return -1;
    if (index == ParamChipCodeText && chipParameters_[index] == 0)
        chipParameters_[index] = FindChipCodeText();
    return chipParameters_[index];
}

// Follows a pointer in the EEPROM to the chip text and looks right behind it. With the text "ABC"
// at 0x200, the terminator is at 0x203, "CX" is expected at 0x204, and the returned address of the
// first digit is 0x206. Any failed read or mismatch gives -1.
std::int32_t CxAudioHidDevice::FindChipCodeText() {
    const std::int32_t pointerAddress = chipParameters_[ParamChipTextPointer];
    if (chipParameters_[ParamPatchVersionPresent] != 1 || chipParameters_[ParamEepromValid] != 1 ||
        pointerAddress < 0)
        return -1;
    WORD textAddress = 0;
    if (EepromReadWord(static_cast<std::uint32_t>(pointerAddress), &textAddress) != StatusOk ||
        textAddress == 0)
        return -1;
    char text[chipTextSize];
    if (EepromReadText(textAddress, text, sizeof text) != StatusOk)
        return -1;
    // The chip code follows the text's terminator: "CX" and its first digit.
    const std::uint32_t codeAddress = textAddress + std::strlen(text) + 1;
    BYTE code[3] = {};
    if (EepromRead(codeAddress, sizeof code, code, sizeof code, nullptr) != StatusOk ||
        code[0] != 'C' || code[1] != 'X' || !std::isdigit(code[2]))
        return -1;
    return static_cast<std::int32_t>(codeAddress + 2);
}

std::int32_t CxAudioHidDevice::EepromReadWord(std::uint32_t address, WORD* value) {
    return ReadWord(eepromMemoryType, address, value);
}

// Puts a word together low byte first: the bytes 34 12 give 0x1234. On failure the value is left
// unchanged.
std::int32_t CxAudioHidDevice::ReadWord(std::uint32_t memoryType, std::uint32_t address,
                                        WORD* value) {
    if (!value)
        return StatusNullBuffer;
    BYTE bytes[2] = {};
    const std::int32_t status =
        MemoryRead(memoryType, 0, address, sizeof bytes, bytes, sizeof bytes, nullptr);
    if (status == StatusOk)
        *value = static_cast<WORD>(bytes[0] | bytes[1] << 8);
    return status;
}

// Reads one byte per transfer until a zero byte, or until only the terminator still fits. The
// buffer is cleared first, so the text is terminated however the loop ends, also when a read fails
// halfway. An unprogrammed pointer gives an empty text and StatusOk.
std::int32_t CxAudioHidDevice::EepromReadText(std::uint32_t address, char* buffer,
                                              std::uint32_t size) {
    const std::int32_t failing = FirstFailing({
        {!buffer, StatusNullBuffer},
        {size == 0, StatusZeroBufferSize},
        {eepromSize_ == -1, StatusEepromSizeUnknown},
    });
    if (failing != StatusOk)
        return failing;
    std::memset(buffer, 0, size);
    // Addresses an unprogrammed pointer holds.
    if (address == 0 || address == 0xFF || address == 0xFFFF)
        return StatusOk;
    for (std::uint32_t i = 0; i + 1 < size; ++i) {
        BYTE byte = 0;
        const std::int32_t status = EepromRead(address + i, 1, &byte, 1, nullptr);
        if (status != StatusOk)
            return status;
        if (byte == 0)
            break;
        buffer[i] = static_cast<char>(byte);
    }
    return StatusOk;
}

// Resets the EEPROM state first, so a failure on the way leaves no values of an earlier run. The
// order matters: the header decides whether there is an EEPROM and whether it is valid, only a
// valid one has its configuration block read, and the payload check needs the size code from the
// header. A missing EEPROM is not an error.
std::int32_t CxAudioHidDevice::AutoConfigure() {
    chipParameters_[ParamEepromDetected] = 0;
    chipParameters_[ParamEepromValid] = 0;
    eepromSize_ = -1;
    storageSize_ = -1;
    storageAddress_ = -1;
    eepromConfig_ = CxEepromConfig{};
    BYTE header[2] = {};
    std::int32_t status = EepromRead(0, sizeof header, header, sizeof header, nullptr);
    if (status != StatusOk)
        return status;
    logEepromHeader(header, "Base::AutoConfigure:Eeprom.MagicByte (initial)",
                    "Base::AutoConfigure:Eeprom.EeepromSizeCode (initial)");
    // FF FF comes from a blank EEPROM as well as from a missing one, and only a write can tell
    // them apart. A blank one that passes the test keeps ParamEepromDetected at 1 although
    // ClassifyEeprom then takes the FF FF path; it ends up detected but not valid.
    if (header[0] == 0xFF && header[1] == 0xFF && IsMemoryTypeWritable(eepromMemoryType)) {
        status = TestEepromWrites();
        if (status == StatusOk)
            status = EepromRead(0, sizeof header, header, sizeof header, nullptr);
        if (status != StatusOk)
            return status;
    }
    logEepromHeader(header, "Base::AutoConfigure:Eeprom.MagicByte (final)",
                    "Base::AutoConfigure:Eeprom.EeepromSizeCode (final)");
    eepromConfig_.magicByte = header[0];
    eepromConfig_.sizeCode = header[1];
    status = ClassifyEeprom();
    if (status == StatusOk && chipParameters_[ParamEepromValid] == 1)
        status = EepromRead(CxEepromConfig::blockAddress, CxEepromConfig::blockSize,
                            eepromConfig_.block, CxEepromConfig::blockSize, nullptr);
    if (status == StatusOk && chipParameters_[ParamEepromDetected] == 1 &&
        chipParameters_[ParamEepromSizeCodeRegister] != -1)
        status = MatchEepromPayloadToChip();
    if (status != StatusOk)
        return status;
    return NotePatchVersionPresence();
}

// Writes a test byte, reads it back and restores the old one. If FF was there and the test byte
// comes back, the EEPROM is detected and FF is written again. If FF comes back, the write had no
// effect and there is nothing to restore. A failed restore is returned as the status, though the
// detection stands.
std::int32_t CxAudioHidDevice::TestEepromWrites() {
    BYTE before = 0;
    std::int32_t status = EepromRead(eepromTestAddress, 1, &before, 1, nullptr);
    if (status != StatusOk)
        return status;
    LogMessage(LogConnection, "Base::AutoConfigure:Writing to EEPROM[0]");
    BYTE test = eepromTestByte;
    status = EepromWrite(eepromTestAddress, 1, &test, 1, nullptr);
    if (status != StatusOk)
        return status;
    LogMessage(LogConnection, "Base::AutoConfigure:Reading from EEPROM[0]");
    BYTE after = 0;
    status = EepromRead(eepromTestAddress, 1, &after, 1, nullptr);
    if (status != StatusOk)
        return status;
    if (after == eepromTestByte) {
        chipParameters_[ParamEepromDetected] = 1;
        LogText(LogConnection, "Base::AutoConfigure", "EEPROM test succeeded");
    }
    if (after == before)
        return StatusOk;
    // The byte goes back where the test wrote it.
    LogMessage(LogConnection, "Base::AutoConfigure:Writing back to EEPROM[0]");
    return EepromWrite(eepromTestAddress, 1, &before, 1, nullptr);
}

// Sorts the two header bytes into three outcomes. FF FF, FF 00 and 00 00 count as no EEPROM. Any
// other pair sets the detected flag, but only the valid magic byte makes the size code meaningful,
// so without it eepromSize_ stays at -1 and the calls that need the size refuse.
std::int32_t CxAudioHidDevice::ClassifyEeprom() {
    const BYTE magic = eepromConfig_.magicByte;
    const BYTE sizeCode = eepromConfig_.sizeCode;
    const char* absent = nullptr;
    if (magic == 0xFF && sizeCode == 0xFF)
        absent = "No EEPROM: FF FF";
    else if (magic == 0xFF && sizeCode == 0)
        absent = "No EEPROM: FF 00";
    else if (magic == 0 && sizeCode == 0)
        absent = "No EEPROM: 00 00";
    if (absent) {
        LogText(LogConnection, "Base::AutoConfigure", absent);
        return StatusOk;
    }
    chipParameters_[ParamEepromDetected] = 1;
    LogText(LogConnection, "Base::AutoConfigure", "EEPROM is detected");
    if (magic != validEepromMagic)
        return StatusOk;
    LogText(LogConnection, "Base::AutoConfigure", "EEPROM is valid");
    chipParameters_[ParamEepromValid] = 1;
    eepromSize_ = EepromSizeFromCode(sizeCode);
    LogValue(LogConnection, "Base::AutoConfigure: EEPROM size", eepromSize_);
    const std::int32_t status = FindStorageArea();
    LogValue(LogConnection, "Base::AutoConfigure: EEPROM storage size", storageSize_);
    LogValue(LogConnection, "Base::AutoConfigure: EEPROM storage address", storageAddress_);
    return status;
}

std::int32_t CxAudioHidDevice::FindStorageArea() {
    // From here on the area counts as known to be missing, no longer as unknown. For the 20562 it
    // stays that way.
    storageSize_ = 0;
    if (deviceType_ == DeviceType20562)
        return StatusOk;
    WORD size = 0;
    const std::int32_t status = EepromReadWord(storageSizeAddress, &size);
    if (status != StatusOk)
        return status;
    // The area ends 4 bytes before the EEPROM does; one that does not fit there is none.
    if (size < eepromSize_ - storageAreaEndGap) {
        // For an EEPROM of 2048 bytes and a stored size of 256, the limit is 2044 and the area
        // starts at 2048 - 256 - 4 = 1788, so it covers 1788 to 2043.
        storageSize_ = size;
        storageAddress_ = eepromSize_ - size - storageAreaEndGap;
    }
    return StatusOk;
}

// Compares the size code the chip works with to the one in the EEPROM header. If they differ, the
// EEPROM payload drops to one byte in this object's copy of the layout, and EEPROM transfers then
// take one chunk per byte. A later AutoConfigure does not raise it again.
std::int32_t CxAudioHidDevice::MatchEepromPayloadToChip() {
    BYTE chipSizeCode = 0;
    const std::int32_t status = RegisterReadByte(
        static_cast<std::uint32_t>(chipParameters_[ParamEepromSizeCodeRegister]), &chipSizeCode);
    if (status != StatusOk || chipSizeCode == eepromConfig_.sizeCode)
        return status;
    // A chip that addresses the EEPROM by another size only gets single bytes right.
    memoryLayouts_[eepromMemoryType].maxPayload = 1;
    chipParameters_[ParamEepromPayloadUsable] = 0;
    LogMessage(LogConnection,
               "Changing EEPROM payload size to 1 (device is unaware about EEPROM size)");
    return StatusOk;
}

// A version of 0-0-0 means no patch. A chip without patch version registers ends up the same,
// since GetPatchVersion then succeeds with zeros. The flag decides whether the EEPROM text and the
// chip code behind it are looked for at all.
std::int32_t CxAudioHidDevice::NotePatchVersionPresence() {
    CxPatchVersion patch;
    const std::int32_t status = GetPatchVersion(&patch);
    if (status != StatusOk)
        return status;
    const bool present = patch.numbers[0] || patch.numbers[1] || patch.numbers[2];
    chipParameters_[ParamPatchVersionPresent] = present ? 1 : 0;
    return StatusOk;
}

std::int32_t CxAudioHidDevice::GetFirmwareVersion(CxFirmwareVersion* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = CxFirmwareVersion{};
    const std::int32_t address = chipParameters_[ParamFirmwareVersionRegisters];
    if (address < 0)
        return StatusOk;
    BYTE bytes[firmwareVersionBytes] = {};
    const std::int32_t status = RegisterRead(static_cast<std::uint32_t>(address), sizeof bytes,
                                             bytes, sizeof bytes, nullptr);
    if (status != StatusOk)
        return status;
    // Each pair of registers holds its two numbers low one first.
    *version = CxFirmwareVersion{{bytes[1], bytes[0], bytes[3], bytes[2]}};
    return StatusOk;
}

// Works like GetFirmwareVersion, but takes the three bytes in register order, without swapping
// pairs; the fourth number is always zero.
std::int32_t CxAudioHidDevice::GetPatchVersion(CxPatchVersion* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = CxPatchVersion{};
    const std::int32_t address = chipParameters_[ParamPatchVersionRegisters];
    if (address < 0)
        return StatusOk;
    BYTE bytes[3] = {};
    const std::int32_t status = RegisterRead(static_cast<std::uint32_t>(address), sizeof bytes,
                                             bytes, sizeof bytes, nullptr);
    if (status != StatusOk)
        return status;
    *version = CxPatchVersion{{bytes[0], bytes[1], bytes[2], 0}};
    return StatusOk;
}

// A null value goes down as a null buffer and is refused by CheckMemoryAccess.
std::int32_t CxAudioHidDevice::RegisterReadByte(std::uint32_t address, BYTE* value) {
    return RegisterRead(address, 1, value, 1, nullptr);
}

std::int32_t CxAudioHidDevice::RegisterWriteByte(std::uint32_t address, BYTE value) {
    return RegisterWrite(address, 1, &value, 1, nullptr);
}

std::int32_t CxAudioHidDevice::RegisterReadWord(std::uint32_t address, WORD* value) {
    return ReadWord(registerMemoryType, address, value);
}

std::int32_t CxAudioHidDevice::RegisterWriteWord(std::uint32_t address, WORD value) {
    // Low byte first, the order ReadWord expects.
    BYTE bytes[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    return RegisterWrite(address, sizeof bytes, bytes, sizeof bytes, nullptr);
}

// Reads or changes the bits lowBit to highBit of a register 1, 2 or 4 bytes wide. For bits 4 to 6
// of a register holding 0xA5, the field mask is 7 and the shifted mask 0x70, so a read gives 0x20
// >> 4 = 2. Writing 5 keeps 0x85 and adds 0x50, which makes 0xD5. A write reads the register
// first, because the bits around the field have to survive.
std::int32_t CxAudioHidDevice::RegisterBitField(std::uint32_t direction, std::uint32_t address,
                                                std::uint32_t width, std::uint32_t lowBit,
                                                std::uint32_t highBit, std::uint32_t* value) {
    const bool knownWidth = width == 1 || width == 2 || width == 4;
    const std::int32_t failing = FirstFailing({
        {direction > lastDirection, StatusInvalidOperation},
        {!knownWidth || lowBit > highBit || highBit >= 8 * width, StatusInvalidBitField},
        {!value, StatusNullBuffer},
    });
    if (failing != StatusOk)
        return failing;
    // Needs 64 bits for a field of 32: 1 << 32 minus 1 gives the full mask 0xFFFFFFFF, while a
    // 32-bit shift by 32 is undefined.
    const std::uint64_t fieldMask = (std::uint64_t{1} << (highBit - lowBit + 1)) - 1;
    // A value too large for the field is refused, not cut: 8 does not go into three bits.
    if (direction == AccessWrite && *value > fieldMask)
        return StatusInvalidBitFieldValue;
    BYTE bytes[4] = {};
    std::int32_t status = RegisterRead(address, width, bytes, width, nullptr);
    if (status != StatusOk)
        return status;
    std::uint32_t registerValue = 0;
    for (std::uint32_t i = 0; i < width; ++i)
        registerValue |= std::uint32_t{bytes[i]} << (8 * i);
    const auto mask = static_cast<std::uint32_t>(fieldMask << lowBit);
    if (direction == AccessRead) {
        *value = (registerValue & mask) >> lowBit;
        return StatusOk;
    }
    registerValue = (registerValue & ~mask) | (*value << lowBit);
    for (std::uint32_t i = 0; i < width; ++i)
        bytes[i] = static_cast<BYTE>(registerValue >> (8 * i));
    return RegisterWrite(address, width, bytes, width, nullptr);
}

// Works on registers of one byte, so the bits run from 0 to 7 and the field fits a BYTE. A null
// value is passed on as null, which makes RegisterBitField refuse the call before anything is
// stored through it.
std::int32_t CxAudioHidDevice::RegisterReadBits(std::uint32_t address, std::uint32_t lowBit,
                                                std::uint32_t highBit, BYTE* value) {
    std::uint32_t field = 0;
    const std::int32_t status =
        RegisterBitField(AccessRead, address, 1, lowBit, highBit, value ? &field : nullptr);
    if (status == StatusOk)
        *value = static_cast<BYTE>(field);
    return status;
}

std::int32_t CxAudioHidDevice::RegisterWriteBits(std::uint32_t address, std::uint32_t lowBit,
                                                 std::uint32_t highBit, BYTE value) {
    std::uint32_t field = value;
    return RegisterBitField(AccessWrite, address, 1, lowBit, highBit, &field);
}

std::int32_t CxAudioHidDevice::RegisterReadBit(std::uint32_t address, std::uint32_t bit,
                                               BYTE* value) {
    return RegisterReadBits(address, bit, bit, value);
}

// The mask of a one-bit field is 1, so a value above 1 is refused rather than taken as "set".
std::int32_t CxAudioHidDevice::RegisterWriteBit(std::uint32_t address, std::uint32_t bit,
                                                BYTE value) {
    return RegisterWriteBits(address, bit, bit, value);
}

std::int32_t CxAudioHidDevice::RegisterSetBit(std::uint32_t address, std::uint32_t bit) {
    return RegisterWriteBit(address, bit, 1);
}

std::int32_t CxAudioHidDevice::RegisterClearBit(std::uint32_t address, std::uint32_t bit) {
    return RegisterWriteBit(address, bit, 0);
}

// A chip without this register gives StatusFeatureNotImplemented, unlike the version calls, which
// answer with zeros.
std::int32_t CxAudioHidDevice::GetConfigByte(BYTE* value) {
    if (!value)
        return StatusInvalidPointer;
    const std::int32_t address = chipParameters_[ParamConfigByteRegister];
    if (address < 0)
        return StatusFeatureNotImplemented;
    return RegisterReadByte(static_cast<std::uint32_t>(address), value);
}

std::int32_t CxAudioHidDevice::DeviceGetFirmwareBaseVersionString(char* buffer,
                                                                  std::uint32_t size) {
    return DeviceGetFirmwareVersionString(buffer, size);
}

std::int32_t CxAudioHidDevice::DeviceGetFirmwareVersionString(char* buffer, std::uint32_t size) {
    CxFirmwareVersion version;
    if (const std::int32_t status = ReadFirmwareVersionFor(buffer, size, version);
        status != StatusOk)
        return status;
    return FormatFirmwareVersion(version, buffer, size);
}

// The buffer is checked before the device is asked, so a refused one costs no register read.
std::int32_t CxAudioHidDevice::ReadFirmwareVersionFor(char* buffer, std::uint32_t size,
                                                      CxFirmwareVersion& version) {
    if (const std::int32_t status = PrepareOutBuffer(buffer, size, firmwareVersionTextSize);
        status != StatusOk)
        return status;
    return GetFirmwareVersion(&version);
}

std::int32_t CxAudioHidDevice::FormatFirmwareVersion(const CxFirmwareVersion& version, char* buffer,
                                                     std::uint32_t size) const {
    const std::uint32_t* numbers = version.numbers;
    const int length =
        FirmwareVersionInDecimal()
            ? std::snprintf(buffer, size, "%" PRIu32 ".%" PRIu32 ".%" PRIu32 ".%" PRIu32,
                            numbers[0], numbers[1], numbers[2], numbers[3])
            : std::snprintf(buffer, size, "%02" PRIX32 ".%02" PRIX32 ".%02" PRIX32 ".%02" PRIX32,
                            numbers[0], numbers[1], numbers[2], numbers[3]);
    return formattingOutcome(length, buffer, size,
                             "CxAudioHidDevice::ConvertFirmwareVersionToString(sprintf_s)");
}

bool CxAudioHidDevice::FirmwareVersionInDecimal() const {
    return false;
}

std::int32_t CxAudioHidDevice::DeviceGetPatchVersionString(char* buffer, std::uint32_t size) {
    std::int32_t status = PrepareOutBuffer(buffer, size, patchVersionTextSize);
    CxPatchVersion version;
    if (status == StatusOk)
        status = GetPatchVersion(&version);
    if (status != StatusOk)
        return status;
    const std::uint32_t* numbers = version.numbers;
    const int length = std::snprintf(buffer, size, "%02" PRIX32 "-%02" PRIX32 "-%02" PRIX32,
                                     numbers[0], numbers[1], numbers[2]);
    return formattingOutcome(length, buffer, size,
                             "CxAudioHidDevice::ConvertPatchVersionToString(sprintf_s)");
}

std::int32_t CxAudioHidDevice::DeviceGetChipVersionString(char* buffer, std::uint32_t size) {
    std::int32_t status = PrepareOutBuffer(buffer, size, chipVersionTextSize);
    BYTE version = 0;
    if (status == StatusOk)
        status = GetChipVersion(&version);
    if (status != StatusOk)
        return status;
    const int length = std::snprintf(buffer, size, "%02X", unsigned{version});
    return formattingOutcome(length, buffer, size,
                             "CxAudioHidDevice::ConvertChipVersionToString(sprintf_s)");
}

// The size wanted depends on the suffix. With "AB" it is 8 + 2 + 1 = 11 bytes, just enough for
// "CX00042-AB" and its terminator. The code is padded with zeros to five digits.
std::int32_t CxAudioHidDevice::DeviceGetChipCodeString(char* buffer, std::uint32_t size) {
    const char* suffix = ChipCodeSuffix();
    // "CX", five digits and the terminator, and "-" with the suffix when there is one.
    const std::size_t needed = chipCodeTextSize + (suffix ? std::strlen(suffix) + 1 : 0);
    std::int32_t status = PrepareOutBuffer(buffer, size, static_cast<std::uint32_t>(needed));
    std::int32_t code = 0;
    if (status == StatusOk)
        status = GetChipCode(&code);
    if (status != StatusOk)
        return status;
    const int length = suffix ? std::snprintf(buffer, size, "CX%05" PRId32 "-%s", code, suffix)
                              : std::snprintf(buffer, size, "CX%05" PRId32, code);
    return formattingOutcome(length, buffer, size,
                             "CxAudioHidDevice::ConvertChipCodeToString(sprintf_s)");
}

// Succeeds without reading when the chip has no text pointer or runs no patch. Otherwise the word
// at the pointer address tells where the text starts, and EepromReadText treats an unprogrammed
// pointer as an empty text.
std::int32_t CxAudioHidDevice::DeviceGetEepromText(char* buffer, std::uint32_t size) {
    const std::int32_t status = PrepareOutBuffer(buffer, size, 1);
    const std::int32_t pointerAddress = chipParameters_[ParamChipTextPointer];
    if (status != StatusOk || chipParameters_[ParamPatchVersionPresent] != 1 || pointerAddress < 0)
        return status;
    WORD textAddress = 0;
    const std::int32_t read =
        EepromReadWord(static_cast<std::uint32_t>(pointerAddress), &textAddress);
    if (read != StatusOk)
        return read;
    return EepromReadText(textAddress, buffer, size);
}

// A text that does not fit together with its terminator is refused, not cut. The copy leaves the
// terminator out, so it has to be in the buffer already when PrepareOutBuffer returns.
std::int32_t CxAudioHidDevice::CopyDeviceString(const char* operation, const char* text,
                                                char* buffer, std::uint32_t size) {
    const std::int32_t status = PrepareOutBuffer(buffer, size, 1);
    if (status != StatusOk)
        return status;
    const std::size_t length = std::strlen(text);
    if (length >= size) {
        LogText(LogError, "DeviceCopyString(strncpy_s)", operation);
        return StatusSystemError;
    }
    std::memcpy(buffer, text, length);
    return StatusOk;
}

std::int32_t CxAudioHidDevice::GetManufacturerString(WCHAR* buffer, std::uint32_t size) {
    return ReadUsbString("HidD_GetManufacturerString", buffer, size,
                         [](HANDLE device, WCHAR* text, ULONG bytes) {
                             return HidD_GetManufacturerString(device, text, bytes);
                         });
}

std::int32_t CxAudioHidDevice::GetProductString(WCHAR* buffer, std::uint32_t size) {
    return ReadUsbString("HidD_GetProductString", buffer, size,
                         [](HANDLE device, WCHAR* text, ULONG bytes) {
                             return HidD_GetProductString(device, text, bytes);
                         });
}

// An answer that starts with the language ID is blanked and still returned with StatusOk, so the
// caller sees a device without a serial number as an empty string.
std::int32_t CxAudioHidDevice::GetSerialNumberString(WCHAR* buffer, std::uint32_t size) {
    const std::int32_t status = ReadUsbString(
        "HidD_GetSerialNumberString", buffer, size, [](HANDLE device, WCHAR* text, ULONG bytes) {
            return HidD_GetSerialNumberString(device, text, bytes);
        });
    // Some devices answer with the language ID of their strings when they have no serial number.
    if (status == StatusOk && buffer[0] == usEnglishLanguageId)
        std::memset(buffer, 0, size);
    return status;
}

std::int32_t CxAudioHidDevice::GetIndexedString(std::uint32_t index, WCHAR* buffer,
                                                std::uint32_t size) {
    return ReadUsbString("HidD_GetIndexedString", buffer, size,
                         [index](HANDLE device, WCHAR* text, ULONG bytes) {
                             return HidD_GetIndexedString(device, index, text, bytes);
                         });
}

// The size counts bytes, not characters. The string is read into a local buffer and then cut to
// the caller's: a size of 20 copies 20 bytes and sets character 9 to zero, leaving at most nine
// characters. PrepareOutBuffer is asked for at least one WCHAR, since the index of the last
// character would wrap below that.
std::int32_t CxAudioHidDevice::ReadUsbString(const char* requestName, WCHAR* buffer,
                                             std::uint32_t size, const UsbStringRequest& request) {
    const std::int32_t status = PrepareOutBuffer(buffer, size, sizeof(WCHAR));
    if (status != StatusOk)
        return status;
    WCHAR text[usbStringBytes / sizeof(WCHAR)] = {};
    if (!request(interfaces_[0].deviceHandle, text, sizeof text)) {
        LogMessage(LogError | LogRememberOsError, requestName);
        return StatusSystemError;
    }
    std::memcpy(buffer, text, std::min<std::size_t>(size, sizeof text));
    buffer[size / sizeof(WCHAR) - 1] = 0;
    return StatusOk;
}

// What every family does the same way unless it knows better.

std::int32_t CxAudioHidDevice::RestartDevice() {
    return StatusFeatureNotImplemented;
}

// The chip restarts before it can answer the write that restarts it: a write that went out and
// got no answer, from a device that has left the bus since, did its work.
std::int32_t CxAudioHidDevice::RestartOutcome(std::int32_t writeStatus) const {
    // Only a missing answer leaves the outcome open; other statuses, success among them, are
    // passed on as they are.
    if (writeStatus != StatusDeviceReadError)
        return writeStatus;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    // HidD_GetAttributes serves as the test for presence. If it still succeeds, the device did not
    // leave and the missing answer remains an error.
    return HidD_GetAttributes(interfaces_[0].deviceHandle, &attributes) ? writeStatus : StatusOk;
}

std::int32_t CxAudioHidDevice::EepromPrepareForPatch() {
    return StatusOk;
}

std::int32_t CxAudioHidDevice::EepromPatch(std::uint32_t /*updateType*/, const WCHAR* /*path*/,
                                           CxTransferResult* /*result*/) {
    return StatusFeatureNotImplemented;
}

std::int32_t CxAudioHidDevice::CompanionPatch(std::uint32_t /*updateType*/, const WCHAR* /*path*/,
                                              CxTransferResult* /*result*/) {
    return StatusFeatureNotImplemented;
}

std::int32_t CxAudioHidDevice::HasCompanionChip() const {
    return 0;
}

// A null pointer is reported as such even where the feature is missing, so the caller's mistake is
// not hidden by the general status.
std::int32_t CxAudioHidDevice::GetChipVersion(BYTE* version) {
    return version ? StatusFeatureNotImplemented : StatusInvalidPointer;
}

std::int32_t CxAudioHidDevice::GetChipCode(std::int32_t* code) {
    return code ? StatusFeatureNotImplemented : StatusInvalidPointer;
}

// Null means no suffix, and DeviceGetChipCodeString then leaves out the dash as well.
const char* CxAudioHidDevice::ChipCodeSuffix() const {
    return nullptr;
}

std::int32_t CxAudioHidDevice::EepromReadStringDescriptor(std::uint32_t address, WCHAR* buffer,
                                                          std::uint32_t size) {
    return EepromStrings(*this).ReadDescriptor(address, buffer, size);
}

std::int32_t CxAudioHidDevice::EepromReadStringAt(std::uint32_t pointerAddress, WCHAR* buffer,
                                                  std::uint32_t size) {
    return EepromStrings(*this).ReadAt(pointerAddress, buffer, size);
}

std::int32_t CxAudioHidDevice::EepromWriteStringDescriptor(std::uint32_t pointerAddress,
                                                           std::uint32_t descriptorAddress,
                                                           const WCHAR* text) {
    return EepromStrings(*this).WriteDescriptor(pointerAddress, descriptorAddress, text);
}

// Takes the address of the serial number from the configuration that AutoConfigure cached, not
// from a fresh read. An unknown size or layout means not supported; an address of zero means
// supported but never programmed.
std::int32_t CxAudioHidDevice::GetSerialNumber(WCHAR* buffer, std::uint32_t size) {
    if (eepromSize_ == -1 || !HasLayout(eepromConfig_))
        return StatusSerialNumberNotSupported;
    const std::uint16_t address = SerialNumberAddress(eepromConfig_);
    if (address == 0)
        return StatusSerialNumberNotProgrammed;
    return EepromReadStringDescriptor(address, buffer, size);
}

std::int32_t CxAudioHidDevice::SetSerialNumber(const WCHAR* text, std::uint32_t length,
                                               const PatchFileInfo* patchInfo) {
    return SerialNumberWriter(*this, eepromConfig_).Write(text, length, patchInfo);
}

std::int32_t CxAudioHidDevice::EepromContentsOperation(std::uint32_t operation, const WCHAR* path) {
    return EepromContents(*this).Run(operation, path);
}

std::int32_t CxAudioHidDevice::StorageRead(std::uint32_t offset, std::uint32_t count, BYTE* buffer,
                                           std::uint32_t bufferSize, CxTransferResult* result) {
    return AccessStorage(AccessRead, offset, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDevice::StorageWrite(std::uint32_t offset, std::uint32_t count, BYTE* buffer,
                                            std::uint32_t bufferSize, CxTransferResult* result) {
    return AccessStorage(AccessWrite, offset, count, buffer, bufferSize, result);
}

// Turns an offset within the storage area into an EEPROM address. With 256 bytes at 1788, offset
// 10 becomes 1798, while offset 250 with a count of 7 ends at 257 and is refused. The sums are
// made in signed 64 bits, so neither a large offset nor a size of -1 can wrap. The two size checks
// come first in the list, because their statuses tell more than the address error that would also
// apply.
std::int32_t CxAudioHidDevice::AccessStorage(std::uint32_t direction, std::uint32_t offset,
                                             std::uint32_t count, BYTE* buffer,
                                             std::uint32_t bufferSize, CxTransferResult* result) {
    const auto size = static_cast<std::int64_t>(storageSize_);
    const std::int32_t invalid = FirstFailing({
        {storageSize_ == -1, StatusEepromSizeUnknown},
        {storageSize_ == 0, StatusStorageNotSupported},
        {offset >= size, StatusInvalidMemoryAddress},
        {std::int64_t{offset} + count > size, StatusInvalidMemoryAccess},
    });
    if (invalid != StatusOk)
        return invalid;
    return MemoryAccess(direction, eepromMemoryType, 0,
                        static_cast<std::uint32_t>(storageAddress_) + offset, count, buffer,
                        bufferSize, result);
}

// Without PatchWrite or PatchVerify there is no step, and the result goes straight to the shared
// function; GetPatchInfo relies on this. With both flags set only the write step is built, and it
// gets the full options. The step collects its counts in a local total, which is copied to the
// result even after a failure, so the caller can see how far the patch went.
std::int32_t CxAudioHidDevice::ApplyPatch(std::uint32_t memoryType, std::uint32_t options,
                                          const WCHAR* path, const char* const* lines,
                                          std::uint32_t lineCount, void* result) {
    if (!(options & (PatchWrite | PatchVerify)))
        return cxaudio::ApplyPatch(memoryType, options, path, lines, lineCount, result, nullptr);
    CxTransferResult total;
    PatchProgress progress(progressCallback_, callbackContext_);
    // The ranges are a reference into state shared by the whole process, not a copy that belongs
    // to this device.
    const IgnoreRanges& ranges = ProcessPatchState().ignoreRanges;
    std::int32_t status = StatusOk;
    if (options & PatchWrite) {
        S37WriteStep step(*this, memoryType, options, ranges, total, progress);
        status = cxaudio::ApplyPatch(memoryType, options, path, lines, lineCount, nullptr, &step);
    } else {
        S37VerifyStep step(*this, memoryType, options, ranges, total, progress);
        status = cxaudio::ApplyPatch(memoryType, options, path, lines, lineCount, nullptr, &step);
    }
    CopyToDeclaredSize(total, result);
    return status;
}

// Options of 0 keep ApplyPatch from building a write or verify step, so the info record goes to
// the shared function as its result.
std::int32_t CxAudioHidDevice::GetPatchInfo(const WCHAR* path, PatchFileInfo* info) {
    if (!info)
        return StatusInvalidPointer;
    return ApplyPatch(eepromMemoryType, 0, path, nullptr, 0, info);
}

} // namespace cxaudio
