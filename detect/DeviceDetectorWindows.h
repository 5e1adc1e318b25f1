#pragma once

#include "detect/DeviceDetector.h"
#include "platform/DeviceNotifications.h"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace detect {

// The system's device detector. A notification thread owns a hidden window that receives the
// device-change notifications of the watched interface classes and of the handles OpenDevice
// returned; an arrival thread identifies newly seen interfaces once no driver installation is
// pending, and announces those that match the watch list.
//
// Handles: OpenDevice's caller owns the handle and closes it, after CloseDevice. The one
// exception is a removal request: the detector then tells the listener
// OnDeviceHandleChange(instance, handle, INVALID_HANDLE_VALUE) and closes the handle itself as
// soon as that returns; the holder stops using it and never closes it. If the removal then
// fails, the device is opened again and OnDeviceHandleChange(instance, handle, newHandle) hands
// the new handle over, owned by the holder like the first.
//
// Instances: one that leaves is reported and then kept, unread, until Unsubscribe, so that a
// pointer a listener got (possibly queued elsewhere) stays valid and is never reused for
// another device while the detector watches.
class DeviceDetectorWindows : public DeviceDetector {
public:
    DeviceDetectorWindows() = default;
    ~DeviceDetectorWindows() override;
    DeviceDetectorWindows(const DeviceDetectorWindows&) = delete;
    DeviceDetectorWindows& operator=(const DeviceDetectorWindows&) = delete;

    bool Subscribe(DeviceDetectorListener* listener, DeviceIdInfo* ids, unsigned count) override;
    void Unsubscribe() override;
    void* OpenDevice(const DeviceInstance* instance, int access, int share,
                     void* securityAttributes, unsigned long flagsAndAttributes) override;
    void CloseDevice(void* handle) override;

private:
    // An interface seen and not yet identified; the null GUID with an empty path marks the end
    // of the start-up enumeration.
    struct PendingArrival {
        GUID interfaceClass{};
        std::wstring devicePath;
        bool isMarker() const { return devicePath.empty() && interfaceClass == GUID{}; }
    };
    struct HandleWatch {
        HDEVNOTIFY notification = nullptr;
        DeviceInstance* instance = nullptr;
        int access = 0;
        int share = 0;
        unsigned long flagsAndAttributes = 0;
        // Closed by the detector for a removal request.
        bool closed = false;
    };
    // By the GUID's 16 bytes in memory order.
    struct GuidOrder {
        bool operator()(const GUID& a, const GUID& b) const;
    };
    using Guard = std::lock_guard<std::recursive_mutex>;

    static DWORD WINAPI notificationThreadMain(LPVOID detector);
    static DWORD WINAPI arrivalThreadMain(LPVOID detector);
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);

    bool createEvents();
    void runNotifications();
    bool setUpWindow();
    void registerInterfaceClasses();
    std::size_t enumerateInterfaces();
    void tearDown();
    // BROADCAST_QUERY_DENY for a removal request the listener refuses, else TRUE.
    LRESULT onDeviceChange(WPARAM event, LPARAM record);
    void onArrival(LPARAM record);
    bool onQueryRemove(HANDLE handle);
    void onQueryRemoveFailed(HANDLE handle);
    void onRemoveComplete(LPARAM record);
    void removeDevice(const std::wstring& path);

    void runArrivals();
    bool waitForNoPendingInstalls();
    void drainArrivals();
    void processArrival(const PendingArrival& arrival);
    bool watched(const DeviceInstance& instance) const;

    void watchHandle(HANDLE handle, const HandleWatch& watch);

    HWND window = nullptr;
    HANDLE notificationThread = nullptr;
    DWORD notificationThreadId = 0;
    HANDLE startedEvent = nullptr;
    HANDLE stopEvent = nullptr;
    HANDLE arrivalThread = nullptr;
    HANDLE workEvent = nullptr;
    bool started = false;
    std::recursive_mutex lock;
    std::map<std::wstring, std::unique_ptr<DeviceInstance>> devices;
    std::vector<std::unique_ptr<DeviceInstance>> removedDevices;
    std::vector<DeviceIdInfo> watchList;
    std::deque<PendingArrival> pendingArrivals;
    std::map<GUID, HDEVNOTIFY, GuidOrder> interfaceNotifications;
    std::map<HANDLE, HandleWatch> handleWatches;
};

} // namespace detect
