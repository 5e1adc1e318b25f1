// Device notifications on the simulated machine.

#include "platform/DeviceNotifications.h"

#include "platform/simulated/DeviceFile.h"
#include "platform/simulated/GuidConversion.h"
#include "platform/simulated/Kernel.h"
#include "platform/simulated/MachineAccess.h"
#include "platform/simulated/NotificationRegistry.h"
#include "platform/simulated/ThreadState.h"
#include "platform/simulated/WindowManager.h"

#include <optional>

using namespace platform::simulated;

namespace {

// What a filter record asks for, or empty with the last error set.
std::optional<NotificationRegistration> registrationFor(const DEV_BROADCAST_HDR& filter) {
    // The common header says which larger record follows, and its size must cover that record
    // before the cast reads further fields.
    if (filter.dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
        if (filter.dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W))
            return failWith(ERROR_INVALID_DATA, std::nullopt);
        const auto& record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W&>(filter);
        // The window is left unset here; RegisterDeviceNotificationW fills it in once it has
        // checked it.
        return NotificationRegistration{.interfaceClass = toSimGuid(record.dbcc_classguid)};
    }
    if (filter.dbch_devicetype == DBT_DEVTYP_HANDLE) {
        if (filter.dbch_size < sizeof(DEV_BROADCAST_HANDLE))
            return failWith(ERROR_INVALID_DATA, std::nullopt);
        const auto& record = reinterpret_cast<const DEV_BROADCAST_HANDLE&>(filter);
        Kernel& kernel = Kernel::instance();
        // The lookup and the use of the file happen under the kernel's lock. The registration
        // keeps both the caller's handle value and the HID handle behind it.
        const auto lock = kernel.lock();
        const auto file = kernel.find<DeviceFile>(record.dbch_handle);
        if (!file)
            return failWith(ERROR_INVALID_HANDLE, std::nullopt);
        return NotificationRegistration{.file = record.dbch_handle, .deviceHandle = file->handle()};
    }
    return failWith(ERROR_INVALID_DATA, std::nullopt);
}

} // namespace

HDEVNOTIFY WINAPI RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter,
                                              DWORD Flags) {
    // Only window recipients and filters of one class or handle are offered.
    if (Flags != DEVICE_NOTIFY_WINDOW_HANDLE || !NotificationFilter)
        return failWith(ERROR_INVALID_PARAMETER, HDEVNOTIFY{nullptr});
    // The filter is judged before the window, so if both are bad the last error is the filter's.
    // registrationFor has already set it, which is why the next return adds none.
    auto registration = registrationFor(*static_cast<const DEV_BROADCAST_HDR*>(NotificationFilter));
    if (!registration)
        return nullptr;
    const HWND window = static_cast<HWND>(hRecipient);
    if (!WindowManager::instance().window(window))
        return failWith(ERROR_INVALID_WINDOW_HANDLE, HDEVNOTIFY{nullptr});
    registration->window = window;
    NotificationRegistry& registry = NotificationRegistry::instance();
    // The registry is set as the current machine's observer on every registration, before the
    // entry is added, so no separate set-up call is needed.
    MachineAccess::current()->setPnpObserver(&registry);
    return registry.add(std::move(*registration));
}

BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY Handle) {
    // A handle the registry cannot remove is reported as ERROR_INVALID_HANDLE.
    return NotificationRegistry::instance().remove(Handle) ? TRUE
                                                           : failWith(ERROR_INVALID_HANDLE, FALSE);
}
