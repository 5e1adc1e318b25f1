/*
 * Walks once through the present HID interfaces and builds one device object from those that
 * match. Run creates a mutex and a device set, then calls VisitInterface with rising indices until
 * it returns false. Each path fetched there goes to VisitPath, which describes the interface and
 * has KeepInterface open it for reports if it matches. The member status_ carries a failure back
 * to Run and ends the loop, while device_ switches VisitPath from looking for the device to
 * collecting its further interfaces.
 */
#include "cxaudio/discovery/DeviceSearch.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/LibraryInfo.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/discovery/CreateDeviceOfType.h"
#include "cxaudio/discovery/InterfaceDescription.h"
#include "cxaudio/discovery/InterfaceDetail.h"
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <new>

namespace cxaudio {
namespace {

// The entries are matched to the fields of Texts by position. InterfaceDetail keeps a reference to
// this object, so it must have static lifetime. The null entry suppresses the log line with the
// buffer size.
const InterfaceDetail::Texts detailTexts = {
    LogConnection,
    LogConnectionError,
    "SetupDiGetDeviceInterfaceDetail(#1)",
    "SetupDiGetDeviceInterfaceDetail (unexpected)",
    "SetupDiGetDeviceInterfaceDetail (1st call)",
    nullptr,
    "SetupDiGetDeviceInterfaceDetail (no memory)",
    "SetupDiGetDeviceInterfaceDetail(#2)",
    "SetupDiGetDeviceInterfaceDetail (2nd call)",
};

// A kept interface has three handles open on one path at once (query, write, read), so each open
// must tolerate the access of the others.
constexpr DWORD shareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE openPath(const WCHAR* path, DWORD access, DWORD flags) {
    return CreateFileW(path, access, shareReadWrite, nullptr, OPEN_EXISTING, flags, nullptr);
}

void logVersion() {
    LogLine line;
    std::snprintf(line, logLineSize, "====== Lib Version: %s", GetLibVersion());
    LogMessage(LogConnection, line);
}

// Narrows the handle to 32 bits for LogValue, so the result is for the log and not for use as a
// handle. INVALID_HANDLE_VALUE shows as -1.
std::int32_t handleValue(HANDLE handle) {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(handle));
}

// What opening for reports made, undone.
void closeReportHandles(CxHidInterface& record) {
    // Each member is tested on its own, so a record that was only partly opened can be passed.
    // Resetting the members afterwards makes a second call harmless. The deviceHandle is left
    // alone because VisitPath closes it.
    if (record.readHandle != INVALID_HANDLE_VALUE)
        CloseHandle(record.readHandle);
    if (record.writeHandle != INVALID_HANDLE_VALUE)
        CloseHandle(record.writeHandle);
    if (record.event)
        CloseHandle(record.event);
    delete[] record.devicePath;
    record.readHandle = record.writeHandle = INVALID_HANDLE_VALUE;
    record.event = nullptr;
    record.devicePath = nullptr;
}

// Windows does not tell paths apart by case.
bool samePath(const WCHAR* left, const WCHAR* right) {
    for (; *left && *right; ++left, ++right) {
        if (std::towlower(*left) != std::towlower(*right))
            return false;
    }
    // At least one string has ended here, so equality means that both have. For "ab" and "abc"
    // this compares the terminator with 'c' and yields false.
    return *left == *right;
}

WCHAR* copyPath(const WCHAR* path) {
    // Counts the terminator too, so "abc" copies four characters.
    const std::size_t length = std::wcslen(path) + 1;
    auto* copy = new (std::nothrow) WCHAR[length];
    if (copy)
        std::wmemcpy(copy, path, length);
    return copy;
}

} // namespace

DeviceSearch::DeviceSearch(const DeviceRequest& request)
    : request_(request) {}

// Cleans up what was not handed over: device_ is still set when Run failed after building the
// device, and mutex_ when no device was built to take it.
DeviceSearch::~DeviceSearch() {
    if (device_)
        device_->Release();
    if (mutex_)
        CloseHandle(mutex_);
}

CxAudioHidDevice* DeviceSearch::Run(std::int32_t& status) {
    logVersion();
    LogMessage(LogConnection, "Connect()");
    LogMessage(LogConnection, "CreateMutex()");
    mutex_ = CreateMutexW(nullptr, FALSE, nullptr);
    if (!mutex_) {
        LogMessage(LogConnectionError, "CreateMutex");
        status = StatusSystemError;
        return nullptr;
    }
    LogMessage(LogConnection, "HidD_GetHidGuid()");
    HidD_GetHidGuid(&hidGuid_);
    LogMessage(LogConnection, "SetupDiGetClassDevs()");
    const HDEVINFO set =
        SetupDiGetClassDevsW(&hidGuid_, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // SetupDiGetClassDevs reports failure with INVALID_HANDLE_VALUE, not null.
    if (set == INVALID_HANDLE_VALUE) {
        LogMessage(LogConnectionError, "SetupDiGetClassDevs");
        status = StatusSystemError;
        return nullptr;
    }
    for (DWORD index = 0; VisitInterface(set, index); ++index) {
    }
    LogMessage(LogConnection, "SetupDiDestroyDeviceInfoList()");
    // A failure here turns even a successful search into an error: the device stays in device_ and
    // the destructor releases it.
    if (!SetupDiDestroyDeviceInfoList(set)) {
        LogMessage(LogConnectionError, "SetupDiDestroyDeviceInfoList");
        status_ = StatusSystemError;
    }
    // Reports a missing device only if nothing else failed, so an earlier error keeps its own
    // status.
    if (status_ == StatusOk && !device_) {
        LogMessage(LogConnection, "Requested Conexant HID Audio device is not found");
        status_ = StatusDeviceNotFound;
    }
    status = status_;
    if (status_ != StatusOk)
        return nullptr;
    CxAudioHidDevice* found = device_;
    // Passes the reference to the caller; without this the destructor would release the device
    // that was just returned.
    device_ = nullptr;
    return found;
}

bool DeviceSearch::VisitInterface(HDEVINFO set, DWORD index) {
    LogValue(LogConnection, "------- Device # ", static_cast<std::int32_t>(index));
    LogMessage(LogConnection, "SetupDiEnumDeviceInterfaces()");
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid_, index, &data)) {
        // Running out of items is the normal end and leaves status_ as it was; other errors are
        // recorded as a system error.
        if (GetLastError() == ERROR_NO_MORE_ITEMS) {
            LogMessage(LogConnection, "SetupDiEnumDeviceInterfaces: last device");
        } else {
            LogMessage(LogConnectionError, "SetupDiEnumDeviceInterfaces");
            status_ = StatusSystemError;
        }
        return false;
    }
    // Owns the buffer behind the path, which is gone when this method returns. That is why
    // OpenForReports makes a copy for the record.
    InterfaceDetail detail(detailTexts);
    const InterfaceDetail::Outcome outcome = detail.Fetch(set, data);
    if (outcome == InterfaceDetail::Outcome::NoMemory) {
        status_ = StatusInsufficientMemory;
        return false;
    }
    // A skipped detail leaves status_ untouched, so the search goes on with the next index.
    if (outcome == InterfaceDetail::Outcome::Fetched)
        VisitPath(detail.Path());
    LogMessage(LogConnection, "free(hidDetailData)");
    return status_ == StatusOk;
}

void DeviceSearch::VisitPath(const WCHAR* path) {
    LogWideText(LogConnection, "  Device path", path);
    // With no access rights requested, the interface can be queried even when it cannot be opened
    // for reading or writing, as with keyboards and mice held by the system.
    const HANDLE device = openPath(path, 0, 0);
    LogValue(LogConnection, "CreateFile(Device)", handleValue(device));
    if (device == INVALID_HANDLE_VALUE) {
        LogMessage(LogConnectionError, "CreateFile(Device)");
        return;
    }
    CxHidInterface record;
    record.deviceHandle = device;
    bool kept = false;
    if (DescribeInterface(device, record)) {
        LogInterfaceDescription(path, record);
        // While there is no device, only an interface at a requested path is identified. Once
        // there is one, identification is not run again and the path filter no longer applies;
        // vendor and product ID decide instead.
        if (!device_ && IsRequestedPath(path)) {
            const Identification identification = IdentifyInterface(device, record, request_);
            // Type and flags must be in the record before KeepInterface, which passes them to
            // CreateDeviceOfType.
            record.deviceType = identification.deviceType;
            record.flags = identification.deviceFlags;
            kept = identification.found && KeepInterface(path, record, true);
        } else if (device_) {
            CxHidInterface main;
            device_->GetDeviceInfo(&main);
            const bool sameDevice =
                record.vendorId == main.vendorId && record.productId == main.productId;
            // Taken from the main interface, since this one was not identified itself.
            record.deviceType = main.deviceType;
            record.flags = main.flags;
            kept = sameDevice && KeepInterface(path, record, false);
        }
    }
    // The open handle now belongs to the device object along with the record. In the other cases
    // it is closed below.
    if (kept)
        return;
    LogMessage(LogConnection, "CloseHandle(Device)");
    if (!CloseHandle(device))
        LogMessage(LogConnectionError, "CloseHandle(hDevice)");
}

// Read before the interface is identified: another device of the same IDs is left alone.
bool DeviceSearch::IsRequestedPath(const WCHAR* path) const {
    if (!request_.path)
        return true;
    const bool requested = samePath(path, request_.path);
    LogValue(LogConnection, "  DevicePathMatch", requested ? 1 : 0);
    return requested;
}

bool DeviceSearch::KeepInterface(const WCHAR* path, CxHidInterface& record, bool identified) {
    // Only the identified interface is opened for overlapped I/O: the transport's reports with
    // time limits go through it.
    if (!OpenForReports(path, record, identified)) {
        // Without the identified interface's reports there is no device to build.
        if (identified)
            status_ = StatusSystemError;
        return false;
    }
    if (!identified) {
        // If the device refuses a further interface, only that interface is dropped. status_ stays
        // StatusOk and the enumeration continues.
        if (device_->AddInterface(record) == StatusOk)
            return true;
        closeReportHandles(record);
        return false;
    }
    record.mutex = mutex_;
    device_ = CreateDeviceOfType(record.deviceType, record.flags, record);
    if (!device_) {
        closeReportHandles(record);
        status_ = StatusInsufficientMemory;
        return false;
    }
    // The device object has the mutex through its record from here on, so the destructor must not
    // close it. When creation fails, mutex_ is kept and the destructor does close it.
    mutex_ = nullptr;
    return true;
}

bool DeviceSearch::OpenForReports(const WCHAR* path, CxHidInterface& record, bool overlapped) {
    const DWORD flags = overlapped ? FILE_FLAG_OVERLAPPED : 0;
    LogMessage(LogConnection, "CreateEvent()");
    // Manual reset and initially signaled: a wait on the event passes at once until something
    // resets it.
    record.event = CreateEventW(nullptr, TRUE, TRUE, L"");
    if (!record.event) {
        LogMessage(LogConnectionError, "CreateEvent");
        return false;
    }
    LogMessage(LogConnection, "CreateFile(WriteReport)");
    record.writeHandle = openPath(path, GENERIC_WRITE, flags);
    if (record.writeHandle == INVALID_HANDLE_VALUE) {
        LogMessage(LogConnectionError, "CreateFile(WriteReport)");
        closeReportHandles(record);
        return false;
    }
    LogMessage(LogConnection, "CreateFile(ReadReport)");
    record.readHandle = openPath(path, GENERIC_READ, flags);
    if (record.readHandle == INVALID_HANDLE_VALUE) {
        LogMessage(LogConnectionError, "CreateFile(ReadReport)");
        if (!CloseHandle(record.writeHandle))
            LogMessage(LogConnectionError, "CloseHandle(hWrite)");
        // The handle was closed just above so that a failure could be logged. Marking it invalid
        // keeps closeReportHandles from closing it a second time.
        record.writeHandle = INVALID_HANDLE_VALUE;
        closeReportHandles(record);
        return false;
    }
    record.devicePath = copyPath(path);
    if (!record.devicePath) {
        LogMessage(LogConnectionError, "malloc(pDevicePath)");
        closeReportHandles(record);
        return false;
    }
    return true;
}

} // namespace cxaudio
