/*
 * Finds and follows the watched devices with two threads that share the device map, the arrival
 * queue and the handle watches under one lock. The notification thread owns a window, queues the
 * interfaces present at start and those that come later, and answers removal messages. The arrival
 * thread takes paths off the queue, identifies them and announces those on the watch list.
 * Subscribe starts both threads and Unsubscribe ends them. Arrival, removal, query and
 * handle-change callbacks run with the lock held, so a listener must not wait there for another
 * thread that needs the detector.
 */
#include "detect/DeviceDetectorWindows.h"

#include "detect/DetectorWindowClass.h"
#include "detect/DeviceChangeRecords.h"
#include "detect/DeviceDetectorListener.h"
#include "detect/DeviceIdentification.h"
#include "detect/LowerCase.h"
#include "detect/SetupQueries.h"
#include "platform/DeviceFiles.h"
#include "platform/DeviceManagement.h"
#include "platform/KernelObjects.h"
#include "platform/ProcessModules.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <mutex>

namespace detect {

namespace {

void report(const char* line) {
    std::cerr << line << std::endl;
}

// Null stands for "not there" in the thread and event members, so the reset lets a later Subscribe
// create the object anew and makes a second close do nothing.
void closeHandle(HANDLE& handle) {
    if (handle)
        CloseHandle(handle);
    handle = nullptr;
}

} // namespace

// Byte order has no meaning for GUIDs, but it is strict and stable, which is what a map key needs.
bool DeviceDetectorWindows::GuidOrder::operator()(const GUID& a, const GUID& b) const {
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

// Both threads work on this object through a plain pointer, so they must have ended before its
// members go.
DeviceDetectorWindows::~DeviceDetectorWindows() {
    Unsubscribe();
}

bool DeviceDetectorWindows::Subscribe(DeviceDetectorListener* listener, DeviceIdInfo* ids,
                                      unsigned count) {
    // While the detector runs, a second call succeeds but keeps the first listener and watch list.
    if (notificationThread)
        return true;
    if (!listener || !ids || count == 0)
        return false;
    {
        Guard guard(lock);
        this->listener = listener;
        watchList.assign(ids, ids + count);
    }
    // Cleared before the thread starts, because the notification thread writes the result and then
    // signals startedEvent; it is read again after that signal.
    started = false;
    if (!createEvents())
        return false;
    // The arrival thread first, and only once: a failed start leaves nothing that a later
    // Subscribe would take for a running detector, and no second arrival thread.
    if (!arrivalThread)
        arrivalThread = CreateThread(nullptr, 0, arrivalThreadMain, this, 0, nullptr);
    if (!arrivalThread)
        return false;
    notificationThread =
        CreateThread(nullptr, 0, notificationThreadMain, this, 0, &notificationThreadId);
    if (!notificationThread)
        return false;
    WaitForSingleObject(startedEvent, INFINITE);
    if (!started) {
        // After a failed set-up the thread returns by itself. Clearing its handle lets the next
        // Subscribe try again.
        WaitForSingleObject(notificationThread, INFINITE);
        closeHandle(notificationThread);
    }
    return started;
}

// Must not be called from a listener callback: it waits without limit for both threads, and a
// callback runs on one of them.
void DeviceDetectorWindows::Unsubscribe() {
    if (notificationThread) {
        // The thread's message queue exists by now, since Subscribe keeps the thread handle only
        // after the window was created. WM_QUIT makes GetMessageW return 0.
        PostThreadMessageW(notificationThreadId, WM_QUIT, 0, 0);
        WaitForSingleObject(notificationThread, INFINITE);
        closeHandle(notificationThread);
    }
    closeHandle(startedEvent);
    if (stopEvent && arrivalThread) {
        SetEvent(stopEvent);
        WaitForSingleObject(arrivalThread, INFINITE);
        closeHandle(arrivalThread);
    }
    // The two events are closed after the threads that signal or wait on them have ended.
    closeHandle(stopEvent);
    closeHandle(workEvent);
    Guard guard(lock);
    devices.clear();
    removedDevices.clear();
}

void* DeviceDetectorWindows::OpenDevice(const DeviceInstance* instance, int access, int share,
                                        void* securityAttributes,
                                        unsigned long flagsAndAttributes) {
    if (!instance)
        return INVALID_HANDLE_VALUE;
    // An access of 3 asks for reading and writing, 1 for reading alone, and 0 for neither; the
    // share bits work the same way.
    const DWORD desiredAccess =
        ((access & 1) ? GENERIC_READ : 0u) | ((access & 2) ? GENERIC_WRITE : 0u);
    const DWORD shareMode =
        ((share & 1) ? FILE_SHARE_READ : 0u) | ((share & 2) ? FILE_SHARE_WRITE : 0u);
    if (!instance->instanceId.empty() && !NodeUsable(instance->instanceId))
        return INVALID_HANDLE_VALUE;
    Guard guard(lock);
    // Looked up by path, not by pointer: a removed instance still exists but is refused unless its
    // path has come back. The lock is kept until the handle is watched, so no removal is handled
    // in between.
    const auto held = devices.find(lowerCase(instance->devicePath));
    if (held == devices.end())
        return INVALID_HANDLE_VALUE;
    const HANDLE handle = CreateFileW(instance->devicePath.c_str(), desiredAccess, shareMode,
                                      static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes),
                                      OPEN_EXISTING, flagsAndAttributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    // Keeps what a reopening after a failed removal needs. The watch refers to the held instance,
    // even if the caller passed another one with the same path.
    watchHandle(handle, {.instance = held->second.get(),
                         .access = access,
                         .share = share,
                         .flagsAndAttributes = flagsAndAttributes});
    return handle;
}

// Ignores a handle without a watch. For one already closed by a removal query, dropping the watch
// also means that no successor will be opened.
void DeviceDetectorWindows::CloseDevice(void* handle) {
    Guard guard(lock);
    const auto watch = handleWatches.find(handle);
    if (watch == handleWatches.end())
        return;
    UnregisterDeviceNotification(watch->second.notification);
    handleWatches.erase(watch);
}

DWORD WINAPI DeviceDetectorWindows::notificationThreadMain(LPVOID detector) {
    static_cast<DeviceDetectorWindows*>(detector)->runNotifications();
    return 0;
}

DWORD WINAPI DeviceDetectorWindows::arrivalThreadMain(LPVOID detector) {
    static_cast<DeviceDetectorWindows*>(detector)->runArrivals();
    return 0;
}

LRESULT CALLBACK DeviceDetectorWindows::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                        LPARAM lParam) {
    // The window class is shared by the process's detectors, so each window carries its own
    // detector's pointer. It is null until setUpWindow stores it, and messages up to then get the
    // default handling.
    auto* detector = reinterpret_cast<DeviceDetectorWindows*>(GetWindowLongPtrW(window, 0));
    if (detector && message == WM_DEVICECHANGE)
        return detector->onDeviceChange(wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

bool DeviceDetectorWindows::createEvents() {
    // Creates just the missing events, so a retry after a failed start reuses the others. They are
    // auto-reset: one signal releases one wait and is then gone.
    for (HANDLE* event : {&startedEvent, &stopEvent, &workEvent}) {
        if (!*event)
            *event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!*event)
            return false;
    }
    return true;
}

void DeviceDetectorWindows::runNotifications() {
    // Notifications are registered before the devices present are listed, so a device plugged in
    // between is not missed. One seen both ways is dropped as a duplicate in processArrival.
    started = setUpWindow();
    SetEvent(startedEvent);
    if (!started)
        return;
    std::size_t queued = 0;
    DeviceDetectorListener* target = nullptr;
    {
        // Held from the listing until the end marker is queued, so the arrival thread cannot empty
        // the queue before the marker stands behind the devices found at start.
        Guard guard(lock);
        queued = enumerateInterfaces();
        pendingArrivals.emplace_back();
        target = listener;
    }
    // A listing that found nothing is reported complete from here, outside the lock.
    if (queued == 0)
        target->OnDeviceEnumerationComplete(0);
    MSG message{};
    // -1 is a failure that would repeat for ever; it ends the loop like WM_QUIT.
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    tearDown();
}

bool DeviceDetectorWindows::setUpWindow() {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    const auto className = DetectorWindowClass(module, windowProcedure);
    if (!className)
        return false;
    const HWND created = CreateWindowExW(0, className->c_str(), nullptr, 0, 0, 0, 0, 0, nullptr,
                                         nullptr, module, nullptr);
    if (!created)
        return false;
    Guard guard(lock);
    window = created;
    registerInterfaceClasses();
    // One registered class is enough to run; classes that failed are left out of the listing and
    // of the matching. With none, nothing could ever be reported, so the start fails.
    if (interfaceNotifications.empty()) {
        DestroyWindow(window);
        window = nullptr;
        return false;
    }
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(this));
    return true;
}

void DeviceDetectorWindows::registerInterfaceClasses() {
    for (const DeviceIdInfo& entry : watchList) {
        const GUID interfaceClass = entry.classGuid();
        // Entries of one class share a registration: two products of the same class lead to one
        // notification, and so to one message per arrival.
        if (interfaceNotifications.contains(interfaceClass))
            continue;
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof(filter);
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = interfaceClass;
        if (const HDEVNOTIFY notification =
                RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE))
            interfaceNotifications.emplace(interfaceClass, notification);
    }
}

std::size_t DeviceDetectorWindows::enumerateInterfaces() {
    std::size_t count = 0;
    for (const auto& [interfaceClass, notification] : interfaceNotifications) {
        const HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr,
                                                  DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
        // A class that cannot be listed is skipped; its later arrivals still come as messages.
        if (set == INVALID_HANDLE_VALUE)
            continue;
        SP_DEVICE_INTERFACE_DATA entry{};
        entry.cbSize = sizeof(entry);
        for (DWORD index = 0;
             SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &entry); ++index) {
            if (auto path = InterfacePath(set, entry)) {
                pendingArrivals.push_back({interfaceClass, std::move(*path)});
                ++count;
            }
        }
        SetupDiDestroyDeviceInfoList(set);
    }
    if (!pendingArrivals.empty())
        SetEvent(workEvent);
    return count;
}

// Runs on the notification thread, because a window can be destroyed only by the thread that
// created it. Handles from OpenDevice stay open; just their watches end.
void DeviceDetectorWindows::tearDown() {
    Guard guard(lock);
    for (const auto& [interfaceClass, notification] : interfaceNotifications)
        UnregisterDeviceNotification(notification);
    interfaceNotifications.clear();
    for (const auto& [handle, watch] : handleWatches)
        UnregisterDeviceNotification(watch.notification);
    handleWatches.clear();
    DestroyWindow(window);
    window = nullptr;
}

LRESULT DeviceDetectorWindows::onDeviceChange(WPARAM event, LPARAM record) {
    switch (event) {
    case DBT_DEVICEARRIVAL:
        report("DD: DBT_DEVICEARRIVAL");
        onArrival(record);
        break;
    case DBT_DEVICEQUERYREMOVE:
        report("DD: DBT_DEVICEQUERYREMOVE");
        // A record that holds no handle grants the removal, as does a handle without a watch.
        if (const auto handle = handleRecordOf(record); handle && !onQueryRemove(*handle))
            return BROADCAST_QUERY_DENY;
        break;
    case DBT_DEVICEQUERYREMOVEFAILED:
        report("DD: DBT_DEVICEQUERYREMOVEFAILED");
        if (const auto handle = handleRecordOf(record))
            onQueryRemoveFailed(*handle);
        break;
    case DBT_DEVICEREMOVECOMPLETE:
        report("DD: DBT_DEVICEREMOVECOMPLETE");
        onRemoveComplete(record);
        break;
    default:
        break;
    }
    return TRUE;
}

void DeviceDetectorWindows::onArrival(LPARAM record) {
    // A top-level window also hears of arriving volumes and ports; their records give no interface
    // and end here.
    auto arrival = interfaceRecordOf(record);
    if (!arrival)
        return;
    {
        // Just queues the path. The wait for pending installs and the identification take place on
        // the arrival thread.
        Guard guard(lock);
        pendingArrivals.push_back({arrival->interfaceClass, std::move(arrival->name)});
    }
    SetEvent(workEvent);
}

// False when the device's holder refuses the removal; its handle then stays open.
bool DeviceDetectorWindows::onQueryRemove(HANDLE handle) {
    Guard guard(lock);
    // Only a handle the detector watches is its to close; any other belongs to its holder.
    const auto watch = handleWatches.find(handle);
    if (watch == handleWatches.end() || watch->second.closed)
        return true;
    // The order matters: the holder may refuse first, then is told to let go of the handle, and
    // only then is it closed. Until the handle-change call returns, the holder may still be
    // finishing a request on it.
    if (!listener->OnDeviceQueryRemove(watch->second.instance))
        return false;
    listener->OnDeviceHandleChange(watch->second.instance, handle, INVALID_HANDLE_VALUE);
    // The listener may have stopped the watch meanwhile; the close is the detector's all the same.
    if (const auto still = handleWatches.find(handle); still != handleWatches.end())
        still->second.closed = true;
    CloseHandle(handle);
    return true;
}

void DeviceDetectorWindows::onQueryRemoveFailed(HANDLE handle) {
    // OpenDevice below takes the same lock on this thread, so the lock must allow nested locking.
    Guard guard(lock);
    const auto found = handleWatches.find(handle);
    // A handle that was not closed for the query is still its holder's and needs no successor.
    if (found == handleWatches.end() || !found->second.closed)
        return;
    // A copy, as the entry is erased before its values are used for the new open.
    const HandleWatch watch = found->second;
    UnregisterDeviceNotification(watch.notification);
    // Forgotten before the new open, which may return the same handle value.
    handleWatches.erase(found);
    // OpenDevice sets up a new watch for the replacement. When the open fails, the listener gets
    // no call and the holder stays without a handle.
    const HANDLE replacement =
        OpenDevice(watch.instance, watch.access, watch.share, nullptr, watch.flagsAndAttributes);
    if (replacement != INVALID_HANDLE_VALUE)
        listener->OnDeviceHandleChange(watch.instance, handle, replacement);
}

void DeviceDetectorWindows::onRemoveComplete(LPARAM record) {
    Guard guard(lock);
    // A removal can be reported by interface and by watched handle. Whichever record comes first
    // removes the device; the other then finds neither a device nor a watch, so the listener hears
    // of it once.
    if (const auto removed = interfaceRecordOf(record)) {
        removeDevice(removed->name);
        return;
    }
    const auto handle = handleRecordOf(record);
    const auto watch = handle ? handleWatches.find(*handle) : handleWatches.end();
    if (watch == handleWatches.end())
        return;
    const std::wstring path = watch->second.instance->devicePath;
    removeDevice(path);
}

// The caller holds the lock. The path may come in any letter case, since the map is keyed by lower
// case.
void DeviceDetectorWindows::removeDevice(const std::wstring& path) {
    const auto held = devices.find(lowerCase(path));
    if (held != devices.end()) {
        DeviceInstance* instance = held->second.get();
        // The watches go before the listener is told, so no handle of the device can get a
        // successor after its removal callback.
        std::erase_if(handleWatches, [&](const auto& entry) {
            if (entry.second.instance != instance)
                return false;
            UnregisterDeviceNotification(entry.second.notification);
            return true;
        });
        listener->OnDeviceRemoval(instance);
        // Kept until Unsubscribe, since listeners may still hold the pointer they were given at
        // arrival.
        removedDevices.push_back(std::move(held->second));
        devices.erase(held);
    }
    // A device that leaves before the arrival thread reached it is taken from the queue and is
    // never announced.
    const auto pending = std::ranges::find_if(pendingArrivals, [&](const PendingArrival& arrival) {
        return equalsIgnoringCase(arrival.devicePath, path);
    });
    if (pending != pendingArrivals.end())
        pendingArrivals.erase(pending);
    // With a queue of one device and the marker, removing that device leaves the marker in front.
    // It is then taken off and reported here, with the lock held, so the arrival thread does not
    // report it again.
    if (!pendingArrivals.empty() && pendingArrivals.front().isMarker()) {
        pendingArrivals.pop_front();
        listener->OnDeviceEnumerationComplete(static_cast<unsigned>(devices.size()));
    }
}

void DeviceDetectorWindows::runArrivals() {
    // When both events are set, the wait returns the lowest index, so stopping wins over work.
    // Index 1 is workEvent, hence the comparison with WAIT_OBJECT_0 + 1.
    const HANDLE events[] = {stopEvent, workEvent};
    // Anything but work, a failed wait included, ends the thread.
    while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        // This check may have used up the auto-reset stop signal, so the thread must return at
        // once; another wait would not see it.
        if (!waitForNoPendingInstalls())
            return;
        drainArrivals();
    }
}

bool DeviceDetectorWindows::waitForNoPendingInstalls() {
    // Waits in steps of one second so that a stop is noticed between them. Any result but a
    // time-out, a failure included, lets the arrivals go ahead.
    while (CMP_WaitNoPendingInstallEvents(1000) == WAIT_TIMEOUT) {
        if (WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0)
            return false;
    }
    return true;
}

void DeviceDetectorWindows::drainArrivals() {
    // Runs until the queue is empty, because several signals of workEvent may have merged into one
    // wake-up. The lock is released after each entry.
    for (;;) {
        DeviceDetectorListener* target = nullptr;
        std::size_t count = 0;
        bool marker = false;
        {
            Guard guard(lock);
            if (pendingArrivals.empty())
                return;
            const PendingArrival arrival = pendingArrivals.front();
            marker = arrival.isMarker();
            if (!marker)
                processArrival(arrival);
            pendingArrivals.pop_front();
            // Taken under the lock for the call after it. With devices A and B and then the marker
            // queued, and B not on the watch list, the listener hears of A and then of completion
            // with a count of 1.
            count = devices.size();
            target = listener;
        }
        if (marker)
            target->OnDeviceEnumerationComplete(static_cast<unsigned>(count));
    }
}

// The caller holds the lock. A path already held, one that cannot be identified and one that
// matches no entry are dropped without a callback.
void DeviceDetectorWindows::processArrival(const PendingArrival& arrival) {
    const std::wstring key = lowerCase(arrival.devicePath);
    if (devices.contains(key))
        return;
    auto instance = std::make_unique<DeviceInstance>();
    if (!identifyDevice(arrival.interfaceClass, arrival.devicePath, *instance) ||
        !watched(*instance))
        return;
    // The stored path equals the map key, so later lookups by instance or by message meet the same
    // entry.
    instance->devicePath = key;
    DeviceInstance* announced = instance.get();
    // In the map before the callback, so a listener can open the device from within it.
    devices.emplace(key, std::move(instance));
    listener->OnDeviceArrival(announced);
}

bool DeviceDetectorWindows::watched(const DeviceInstance& instance) const {
    // An ID of 0 matches any: vendor 0x1234 with product 0 takes every product of that vendor in
    // the entry's class, and 0 for both leaves the class to decide.
    return std::ranges::any_of(watchList, [&](const DeviceIdInfo& entry) {
        const GUID interfaceClass = entry.classGuid();
        return interfaceNotifications.contains(interfaceClass) &&
               (entry.vendorId == 0 || entry.vendorId == instance.id.vendorId) &&
               (entry.productId == 0 || entry.productId == instance.id.productId) &&
               (interfaceClass == GUID{} || interfaceClass == instance.id.interfaceGuid);
    });
}

// The caller holds the lock. Notifications for the handle go to the detector's window and so are
// handled on the notification thread.
void DeviceDetectorWindows::watchHandle(HANDLE handle, const HandleWatch& watch) {
    DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = sizeof(filter);
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = handle;
    const HDEVNOTIFY notification =
        RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    // A handle is entered only with its notification, so code that drops an entry can unregister
    // it without a test.
    if (!notification)
        return;
    HandleWatch entry = watch;
    entry.notification = notification;
    handleWatches.insert_or_assign(handle, entry);
}

} // namespace detect
