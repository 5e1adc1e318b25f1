/*
 * Turns plug and play events of the machine into WM_DEVICECHANGE messages. An event picks the
 * matching registrations under the lock, builds one record and sends it to the windows after the
 * lock is released. Interface events match by interface class and ignore the answers; handle
 * events match by device and generation, and the windows' answers decide whether the machine may
 * go on.
 */
#include "platform/simulated/NotificationRegistry.h"

#include "platform/simulated/GuidConversion.h"
#include "platform/simulated/WindowManager.h"
#include "sim/devices/Device.h"
#include "sim/pnp/DeviceInterface.h"

#include <cstddef>
#include <cstring>

namespace platform::simulated {
namespace {

// The system names an arriving or leaving interface in the letter case of its instance ID,
// which is not the case of the paths the setup API lists.
std::wstring notificationName(const std::wstring& path) {
    std::wstring name = path;
    const std::size_t prefix = std::wstring_view(L"\\\\?\\").size();
    // The last # separates the class part, which keeps its case: \\?\hid#ab#{cd} becomes
    // \\?\HID#AB#{cd}. Without a # the position is npos, and the size check ends the loop.
    const std::size_t classPart = name.rfind(L'#');
    for (std::size_t i = prefix; i < classPart && i < name.size(); ++i) {
        if (name[i] >= L'a' && name[i] <= L'z')
            name[i] = static_cast<wchar_t>(name[i] - L'a' + L'A');
    }
    return name;
}

// Anything other than the two query events is reported as a completed removal.
DWORD handleEventCode(sim::PnpObserver::HandleEvent event) {
    using Event = sim::PnpObserver::HandleEvent;
    return event == Event::QueryRemove         ? DBT_DEVICEQUERYREMOVE
           : event == Event::QueryRemoveFailed ? DBT_DEVICEQUERYREMOVEFAILED
                                               : DBT_DEVICEREMOVECOMPLETE;
}

} // namespace

NotificationRegistry& NotificationRegistry::instance() {
    // Never destroyed: machines may still report while the process ends.
    static NotificationRegistry* registry = new NotificationRegistry;
    return *registry;
}

HDEVNOTIFY NotificationRegistry::add(NotificationRegistration registration) {
    std::lock_guard lock(mutex_);
    const std::uintptr_t value = next_;
    // Values go up and are not handed out again after a removal, so a stale handle cannot remove a
    // later registration.
    next_ += 4;
    registrations_.emplace(value, std::move(registration));
    return reinterpret_cast<HDEVNOTIFY>(value);
}

bool NotificationRegistry::remove(HDEVNOTIFY notification) {
    std::lock_guard lock(mutex_);
    return registrations_.erase(reinterpret_cast<std::uintptr_t>(notification)) > 0;
}

void NotificationRegistry::interfaceArrived(const sim::DeviceInterface& entry) {
    announceInterface(DBT_DEVICEARRIVAL, entry);
}

void NotificationRegistry::interfaceRemoved(const sim::DeviceInterface& entry) {
    announceInterface(DBT_DEVICEREMOVECOMPLETE, entry);
}

bool NotificationRegistry::handleEvent(HandleEvent event, const sim::Device& device,
                                       std::uint64_t generation) {
    // The generation must match too: a registration whose handle has another generation of the
    // same device hears nothing.
    const auto watchers = select([&](const NotificationRegistration& registration) {
        const auto& handle = registration.deviceHandle;
        return handle && &handle->device == &device && handle->generation == generation;
    });
    // One denial is enough to refuse, yet the loop goes on, so the remaining windows are still
    // asked. With no watchers the answer is yes.
    bool granted = true;
    for (const auto& [notification, registration] : watchers) {
        DEV_BROADCAST_HANDLE record{};
        record.dbch_size = sizeof(record);
        record.dbch_devicetype = DBT_DEVTYP_HANDLE;
        record.dbch_handle = registration.file;
        record.dbch_hdevnotify = notification;
        const LRESULT answer = WindowManager::instance().send(registration.window, WM_DEVICECHANGE,
                                                              handleEventCode(event),
                                                              reinterpret_cast<LPARAM>(&record));
        if (answer == BROADCAST_QUERY_DENY)
            granted = false;
    }
    return granted;
}

std::vector<NotificationRegistry::Entry> NotificationRegistry::select(
    const std::function<bool(const NotificationRegistration&)>& which) const {
    // Copies are returned so that messages go out without the lock. A window procedure may add or
    // remove registrations while it answers, and would block on this mutex otherwise. A
    // registration removed after the selection can therefore still get the event.
    std::lock_guard lock(mutex_);
    std::vector<Entry> selected;
    for (const auto& [value, registration] : registrations_) {
        if (which(registration))
            selected.emplace_back(reinterpret_cast<HDEVNOTIFY>(value), registration);
    }
    return selected;
}

void NotificationRegistry::announceInterface(DWORD event, const sim::DeviceInterface& entry) const {
    const auto watchers = select([&](const NotificationRegistration& registration) {
        return !registration.deviceHandle && registration.interfaceClass == entry.interfaceClass;
    });
    if (watchers.empty())
        return;
    const std::wstring name = notificationName(entry.path);
    const std::size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    // Counts the bytes up to the name, the name and its NUL. With an offset of 28, ten characters
    // and a wchar_t of 4 bytes that is 28 + 44 = 72 bytes, which rounds up to 9 words below.
    const std::size_t size = nameOffset + (name.size() + 1) * sizeof(wchar_t);
    // The record runs past its declared one-character name; words keep it aligned.
    std::vector<std::uint64_t> storage((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
    record->dbcc_size = static_cast<DWORD>(size);
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    record->dbcc_classguid = toGuid(entry.interfaceClass);
    std::memcpy(reinterpret_cast<std::byte*>(record) + nameOffset, name.c_str(),
                (name.size() + 1) * sizeof(wchar_t));
    for (const auto& watcher : watchers)
        WindowManager::instance().send(watcher.second.window, WM_DEVICECHANGE, event,
                                       reinterpret_cast<LPARAM>(record));
}

} // namespace platform::simulated
