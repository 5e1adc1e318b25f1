/*
 * Walks the present HID interfaces with the SetupDi calls and opens the first one whose path
 * contains the wanted IDs. OpenDeviceByIds owns the device information set and calls
 * visitInterface with rising indexes for as long as it answers Next. The opened handle outlives
 * the set and belongs to the caller, who returns it through CloseDeviceHandle.
 */
#include "cxaudio/discovery/DeviceHandle.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/discovery/InterfaceDetail.h"
#include "platform/DeviceFiles.h"
#include "platform/DeviceManagement.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"

#include <cwchar>

namespace cxaudio {
namespace {

const InterfaceDetail::Texts detailTexts = {
    LogConnection,
    LogConnectionError,
    "OC::SetupDiGetDeviceInterfaceDetail #1",
    "OC::SetupDiGetDeviceInterfaceDetail #1",
    "OC::SetupDiGetDeviceInterfaceDetail #1",
    "OC::malloc(hidDetailData)",
    "OC::malloc(hidDetailData)",
    "OC::SetupDiGetDeviceInterfaceDetail #2",
    "OC::SetupDiGetDeviceInterfaceDetail #2",
};

// "vid_%04x&pid_%04x", as device paths spell the IDs.
struct IdPattern {
    // The pattern takes 4 + 4 + 5 + 4 = 17 characters and a terminator, so 20 are enough.
    WCHAR text[20];

    IdPattern(std::uint16_t vendorId, std::uint16_t productId) {
        // The size is given in characters, not bytes. IDs 0x12AB and 0x0034 give
        // "vid_12ab&pid_0034".
        std::swprintf(text, sizeof text / sizeof *text, L"vid_%04x&pid_%04x", vendorId, productId);
    }
};

HANDLE openReadWrite(const WCHAR* path) {
    // Sharing both modes lets the open succeed beside other handles that share as well. Without
    // FILE_FLAG_OVERLAPPED, reads and writes on the handle are synchronous.
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// Next moves on to the following interface, while Opened and Stop both end the walk. Opened means
// that the path matched, even if CreateFile then failed.
enum class Visit { Next, Opened, Stop };

Visit visitInterface(HDEVINFO set, const GUID& hidGuid, DWORD index, const IdPattern& pattern,
                     HANDLE& opened) {
    LogValue(LogConnection, "OC::------- Device # ", static_cast<std::int32_t>(index));
    LogMessage(LogConnection, "OC::SetupDiEnumDeviceInterfaces()");
    SP_DEVICE_INTERFACE_DATA data{};
    // SetupDiEnumDeviceInterfaces rejects the structure unless its size is filled in.
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &data)) {
        // The error is read before anything is logged, since another call could change it. Running
        // out of interfaces is the normal end of the walk, not an error.
        if (GetLastError() == ERROR_NO_MORE_ITEMS)
            LogMessage(LogConnection, "OC::SetupDiEnumDeviceInterfaces: last device");
        else
            LogMessage(LogConnectionError, "OC::SetupDiEnumDeviceInterfaces");
        return Visit::Stop;
    }
    InterfaceDetail detail(detailTexts);
    // Stays Stop when the detail cannot be fetched, which ends the walk at this interface.
    Visit visit = Visit::Stop;
    if (detail.Fetch(set, data) == InterfaceDetail::Outcome::Fetched) {
        LogWideText(LogConnection, "OC::Device path", detail.Path());
        // wcsstr minds case, so only a path with its IDs in lower case matches.
        if (std::wcsstr(detail.Path(), pattern.text)) {
            LogMessage(LogConnection, "OC::CreateFile");
            opened = openReadWrite(detail.Path());
            // After a failed open the caller gets INVALID_HANDLE_VALUE, and later interfaces with
            // the same IDs are not tried.
            if (opened == INVALID_HANDLE_VALUE)
                LogMessage(LogConnectionError, "OC::CreateFile");
            visit = Visit::Opened;
        } else {
            LogMessage(LogConnection, "OC::PnP doesn't match");
            visit = Visit::Next;
        }
    }
    LogMessage(LogConnection, "OC::free(hidDetailData)");
    return visit;
}

} // namespace

HANDLE OpenDeviceByIds(std::uint16_t vendorId, std::uint16_t productId) {
    LogMessage(LogConnection, "OC::HidD_GetHidGuid()");
    GUID hidGuid{};
    HidD_GetHidGuid(&hidGuid);
    LogMessage(LogConnection, "OC::SetupDiGetClassDevs()");
    const HDEVINFO set =
        SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        LogMessage(LogConnectionError, "OC::SetupDiGetClassDevs()");
        return INVALID_HANDLE_VALUE;
    }
    const IdPattern pattern(vendorId, productId);
    HANDLE opened = INVALID_HANDLE_VALUE;
    // The condition does all the work, so the body is empty; opened keeps its invalid value unless
    // a path matches.
    for (DWORD index = 0; visitInterface(set, hidGuid, index, pattern, opened) == Visit::Next;
         ++index) {
    }
    LogMessage(LogConnection, "OC::SetupDiDestroyDeviceInfoList");
    // A failure to free the set is only logged and does not change the handle returned.
    if (!SetupDiDestroyDeviceInfoList(set))
        LogMessage(LogConnectionError, "OC::SetupDiDestroyDeviceInfoList");
    return opened;
}

BOOL CloseDeviceHandle(HANDLE handle) {
    // Lets the result of a failed OpenDeviceByIds be passed in without a test. A null handle is
    // not caught here and goes on to CloseHandle.
    if (handle == INVALID_HANDLE_VALUE)
        return FALSE;
    LogMessage(LogConnection, "OC::CloseHandle(hDevice)");
    const BOOL closed = CloseHandle(handle);
    if (!closed)
        LogMessage(LogConnectionError, "CC::CloseHandle(hDevice)");
    return closed;
}

} // namespace cxaudio
