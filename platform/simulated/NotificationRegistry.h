#pragma once

#include "platform/DeviceNotifications.h"
#include "sim/bus/HidHandle.h"
#include "sim/pnp/Guid.h"
#include "sim/pnp/PnpObserver.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::simulated {

// A window's registration for device notifications: of the interfaces of a class, or of an
// opened device file (a handle registration names the device handle the machine gave it).
struct NotificationRegistration {
    HWND window = nullptr;
    sim::Guid interfaceClass;
    HANDLE file = nullptr;
    std::shared_ptr<sim::HidHandle> deviceHandle;
};

// The registrations of the process, and what the machine's plug and play manager tells them:
// every event becomes a WM_DEVICECHANGE message sent to the registered window, on the window's
// own thread, with its record.
class NotificationRegistry final : public sim::PnpObserver {
public:
    static NotificationRegistry& instance();

    HDEVNOTIFY add(NotificationRegistration registration);
    bool remove(HDEVNOTIFY notification);

    void interfaceArrived(const sim::DeviceInterface& entry) override;
    void interfaceRemoved(const sim::DeviceInterface& entry) override;
    bool handleEvent(HandleEvent event, const sim::Device& device,
                     std::uint64_t generation) override;

private:
    using Entry = std::pair<HDEVNOTIFY, NotificationRegistration>;

    NotificationRegistry() = default;
    std::vector<Entry>
    select(const std::function<bool(const NotificationRegistration&)>& which) const;
    void announceInterface(DWORD event, const sim::DeviceInterface& entry) const;

    mutable std::mutex mutex_;
    std::map<std::uintptr_t, NotificationRegistration> registrations_;
    std::uintptr_t next_ = 0x7D0010;
};

} // namespace platform::simulated
