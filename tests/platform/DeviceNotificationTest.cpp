/*
 * Plugs, unplugs and asks for the removal of a simulated headset and checks which WM_DEVICECHANGE
 * messages a registered window gets, in which order and on which thread. WindowThread pumps
 * messages on a thread of its own and appends a Notice for each change under a mutex, while the
 * test body drives the machine and then compares a copy of that list. A registration has to exist
 * before the change it should report. The window's answer to a removal query, and whether it
 * closes its handle meanwhile, decide how the request ends.
 */
#include "platform/DeviceFiles.h"
#include "platform/DeviceNotifications.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "platform/ProcessModules.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One WM_DEVICECHANGE as a window saw it.
struct Notice {
    // Thread the window procedure ran on, taken inside the procedure so that a test can compare it
    // with WindowThread::threadId().
    DWORD thread = 0;
    WPARAM event = 0;
    DWORD type = 0;
    // Filled for interface notices only; for other types it stays empty and handle is set instead.
    std::wstring name;
    HANDLE handle = nullptr;
};

// A window on a thread of its own that records the device changes it gets; it closes a
// queried handle or denies the query when told to.
class WindowThread {
public:
    // Both flags are read on the window thread without the mutex, so a test sets them before it
    // asks for a removal.
    bool closeOnQuery = true;
    bool denyQuery = false;

    // Returns only once run() has created the window and signalled the event. That is why window()
    // and threadId() can be read without a lock, and why a test can register at once.
    WindowThread() {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Started in the body and not in an initialiser, because run() uses members that are
        // declared after thread_.
        thread_ = std::thread([this, ready] { run(ready); });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    // WM_QUIT makes GetMessageW return 0, which ends the loop in run(). The join has to come
    // before the members go, since the window thread uses them until then.
    ~WindowThread() {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }

    HWND window() const { return window_; }
    DWORD threadId() const { return threadId_; }
    // Hands out a copy, so the caller can iterate while the window thread goes on appending.
    std::vector<Notice> notices() {
        std::lock_guard lock(mutex_);
        return notices_;
    }

    HDEVNOTIFY watchClass(const GUID& interfaceClass) {
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof(filter);
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = interfaceClass;
        return RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    HDEVNOTIFY watchHandle(HANDLE handle) {
        DEV_BROADCAST_HANDLE filter{};
        filter.dbch_size = sizeof(filter);
        filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
        filter.dbch_handle = handle;
        return RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }

private:
    // A window procedure is a plain function, so the object is found through the window's extra
    // bytes. They are zero until run() stores the pointer, so messages sent during CreateWindowExW
    // go to the default handling.
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<WindowThread*>(GetWindowLongPtrW(window, 0));
        if (self && message == WM_DEVICECHANGE)
            return self->record(wParam, reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam));
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // Runs on the window thread. Its return value is the window's answer to the sender, and the
    // notice is stored before that answer is given.
    LRESULT record(WPARAM event, const DEV_BROADCAST_HDR* header) {
        Notice notice{GetCurrentThreadId(), event, header->dbch_devicetype};
        if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            // The name starts right where dbcc_name is declared and runs on past the end of the
            // struct. sizeof would be wrong here, as it also counts the declared first character
            // and padding.
            const std::size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
            notice.name = reinterpret_cast<const wchar_t*>(
                reinterpret_cast<const std::byte*>(header) + offset);
            // The size covers the fixed part, the name and its terminator: with two-byte
            // characters and an offset of 28, a name of 10 characters gives 28 + 11 * 2 = 50.
            EXPECT_EQ(header->dbch_size, offset + (notice.name.size() + 1) * sizeof(wchar_t));
        } else {
            notice.handle = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(header)->dbch_handle;
            // Closed before the query is answered, so that this handle no longer stands in the way
            // when the removal is decided.
            if (event == DBT_DEVICEQUERYREMOVE && closeOnQuery)
                CloseHandle(notice.handle);
        }
        std::lock_guard lock(mutex_);
        notices_.push_back(notice);
        // Only a query can be denied; for the other events the answer is TRUE whatever denyQuery
        // says.
        return event == DBT_DEVICEQUERYREMOVE && denyQuery ? BROADCAST_QUERY_DENY : TRUE;
    }

    // Creates, serves and destroys the window on one thread, because a window's messages go to the
    // thread that created it and only that thread may destroy it.
    void run(HANDLE ready) {
        threadId_ = GetCurrentThreadId();
        // A class name can be registered once per process, so the thread id keeps watchers that
        // live at the same time apart.
        const std::wstring name = L"NotificationTest_" + std::to_wstring(threadId_);
        WNDCLASSEXW info{};
        info.cbSize = sizeof(info);
        info.lpfnWndProc = procedure;
        // Room for one pointer at offset 0, where procedure() looks for the object.
        info.cbWndExtra = sizeof(LONG_PTR);
        info.hInstance = GetModuleHandleW(nullptr);
        info.lpszClassName = name.c_str();
        RegisterClassExW(&info);
        window_ = CreateWindowExW(0, name.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                                  info.hInstance, nullptr);
        // Has to precede SetEvent: after the signal a test may register, and a notice that came
        // before the pointer was stored would not be recorded.
        SetWindowLongPtrW(window_, 0, reinterpret_cast<LONG_PTR>(this));
        SetEvent(ready);
        MSG message{};
        // GetMessageW returns 0 for WM_QUIT and -1 for an error; the comparison ends the loop on
        // both.
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        DestroyWindow(window_);
    }

    std::thread thread_;
    DWORD threadId_ = 0;
    HWND window_ = nullptr;
    // Guards notices_ alone; the thread id and the window are written once, before the constructor
    // returns.
    std::mutex mutex_;
    std::vector<Notice> notices_;
};

GUID hidClass() {
    GUID guid{};
    HidD_GetHidGuid(&guid);
    return guid;
}

// Installs the headset unplugged, so that a test can register first and then see the arrival.
class DeviceNotifications : public testing::Test {
protected:
    void SetUp() override {
        machine = testsupport::installEchoHeadset(
            [](sim::DeviceSetup& headset) { headset.plugged = false; });
    }

    std::shared_ptr<sim::Machine> machine;
    // Declared after machine and so destroyed before it: the window thread has ended by the time
    // the fixture lets go of the machine.
    WindowThread watcher;
};

TEST_F(DeviceNotifications, InterfacesArriveAndLeaveOnTheWindowsThreadInTheSystemsLetterCase) {
    const HDEVNOTIFY registration = watcher.watchClass(hidClass());
    ASSERT_NE(registration, nullptr);
    machine->plug("headset");
    // Read while the headset is plugged in, as a removed device has no path in this list.
    const std::wstring path = testsupport::hidPaths(*machine).at(0);
    machine->unplug("headset");

    // Read without waiting, so the test relies on plug() and unplug() returning only after the
    // window has handled its message.
    const auto notices = watcher.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].event, WPARAM{DBT_DEVICEARRIVAL});
    EXPECT_EQ(notices[1].event, WPARAM{DBT_DEVICEREMOVECOMPLETE});
    for (const Notice& notice : notices) {
        EXPECT_EQ(notice.thread, watcher.threadId());
        EXPECT_EQ(notice.type, DWORD{DBT_DEVTYP_DEVICEINTERFACE});
        // The notice spells the path in another letter case than the enumeration does, so the
        // whole strings differ. The part from the last '#' on is the same in both and is compared
        // exactly.
        EXPECT_NE(notice.name, path);
        EXPECT_EQ(notice.name.find(L"\\\\?\\HID#VID_3F2A&PID_0A4F&MI_03#"), 0u);
        EXPECT_EQ(notice.name.substr(notice.name.rfind(L'#')), path.substr(path.rfind(L'#')));
    }
    EXPECT_TRUE(UnregisterDeviceNotification(registration));
    // A further arrival after the registration has ended must leave the count at 2.
    machine->plug("headset");
    EXPECT_EQ(watcher.notices().size(), 2u);
}

// The first three flags are the inputs of a case, and removed is the expected result.
// otherHandleOpen stands for a second handle that the window knows nothing of and does not close.
struct QueryCase {
    const char* name;
    bool closeOnQuery;
    bool denyQuery;
    bool otherHandleOpen;
    bool removed;
};

class QueryRemove : public DeviceNotifications, public testing::WithParamInterface<QueryCase> {};

// Both outcomes give two notices, the query and then its result. In "HandleClosed" the window
// closes the only handle and grants, so removal completes; in "Denied" it closes the handle too,
// but its answer alone makes the request fail.
TEST_P(QueryRemove, EndsInRemovalOnlyWhenGrantedAndEveryHandleIsClosed) {
    machine->plug("headset");
    watcher.closeOnQuery = GetParam().closeOnQuery;
    watcher.denyQuery = GetParam().denyQuery;
    const HANDLE watched = testsupport::openFirstCollection();
    const HANDLE other = GetParam().otherHandleOpen ? testsupport::openFirstCollection() : nullptr;
    const HDEVNOTIFY registration = watcher.watchHandle(watched);
    ASSERT_NE(registration, nullptr);

    EXPECT_EQ(machine->requestRemoval("headset"), GetParam().removed);

    const WPARAM outcome =
        GetParam().removed ? DBT_DEVICEREMOVECOMPLETE : DBT_DEVICEQUERYREMOVEFAILED;
    const auto notices = watcher.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].event, WPARAM{DBT_DEVICEQUERYREMOVE});
    EXPECT_EQ(notices[1].event, outcome);
    for (const Notice& notice : notices) {
        EXPECT_EQ(notice.type, DWORD{DBT_DEVTYP_HANDLE});
        // Compared as a value only: where closeOnQuery is set, the window has already closed this
        // handle, and the second notice still carries it.
        EXPECT_EQ(notice.handle, watched);
        EXPECT_EQ(notice.thread, watcher.threadId());
    }
    EXPECT_EQ(testsupport::hidPaths(*machine).empty(), GetParam().removed);
    EXPECT_TRUE(UnregisterDeviceNotification(registration));
    // The window closed the watched handle during the query if closeOnQuery was set, so closing it
    // here as well would be a second close.
    if (!GetParam().closeOnQuery)
        CloseHandle(watched);
    if (other)
        CloseHandle(other);
}

// The first row is the one that succeeds; each of the others changes a single input and expects a
// refusal.
INSTANTIATE_TEST_SUITE_P(, QueryRemove,
                         testing::Values(QueryCase{"HandleClosed", true, false, false, true},
                                         QueryCase{"HandleKept", false, false, false, false},
                                         QueryCase{"Denied", true, true, false, false},
                                         QueryCase{"AnotherHandleOpen", true, false, true, false}),
                         [](const auto& info) { return info.param.name; });

// recorded is the word expected in the machine's final state for the one request, next to the
// event the window sees.
struct AskedRemoval {
    const char* name;
    bool vetoed;
    WPARAM outcome;
    const char* recorded;
};

class AskedRemovals : public testing::TestWithParam<AskedRemoval> {};

// Here the device itself brings on the request, after the second feature report. The window grants
// it in both rows, so only vetoesRemoval decides the outcome.
TEST_P(AskedRemovals, ComeAfterTheGivenReportsAndFailWhenAnotherProgramVetoes) {
    const auto machine =
        testsupport::installEchoHeadset([vetoed = GetParam().vetoed](sim::DeviceSetup& headset) {
            headset.removalRequestAfterReports = 2;
            headset.vetoesRemoval = vetoed;
        });
    WindowThread watcher;
    // The watcher keeps its default closeOnQuery, so the window closes this handle during the
    // query and the test does not close it again.
    const HANDLE handle = testsupport::openFirstCollection();
    watcher.watchHandle(handle);
    std::vector<std::uint8_t> report(9, 0);
    report[0] = 2;
    for (int sent = 0; sent < 2; ++sent) {
        // Checked before each report, so the second pass shows that no notice has come after just
        // one.
        EXPECT_TRUE(watcher.notices().empty());
        EXPECT_TRUE(HidD_SetFeature(handle, report.data(), ULONG(report.size())));
    }
    // The request runs on a thread of its own.
    for (int poll = 0; poll < 5000 && watcher.notices().size() < 2; ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The loop gives up after 5000 polls of at least 1 ms, so a request that never comes fails the
    // size check instead of hanging the test.
    const auto notices = watcher.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].event, WPARAM{DBT_DEVICEQUERYREMOVE});
    EXPECT_EQ(notices[1].event, GetParam().outcome);
    const QJsonObject device = machine->finalState()["devices"].toArray().at(0).toObject();
    EXPECT_EQ(device["removalRequests"].toArray(), QJsonArray{GetParam().recorded});
}

INSTANTIATE_TEST_SUITE_P(
    , AskedRemovals,
    testing::Values(AskedRemoval{"Vetoed", true, DBT_DEVICEQUERYREMOVEFAILED, "refused"},
                    AskedRemoval{"Granted", false, DBT_DEVICEREMOVECOMPLETE, "granted"}),
    [](const auto& info) { return info.param.name; });

// Nobody is asked when a device is pulled out, so there is no query and both notices are
// completions.
TEST_F(DeviceNotifications, ASurpriseRemovalCompletesForTheHandleThenTheInterface) {
    machine->plug("headset");
    watcher.watchClass(hidClass());
    const HANDLE handle = testsupport::openFirstCollection();
    watcher.watchHandle(handle);
    machine->unplug("headset");

    const auto notices = watcher.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].event, WPARAM{DBT_DEVICEREMOVECOMPLETE});
    EXPECT_EQ(notices[0].type, DWORD{DBT_DEVTYP_HANDLE});
    EXPECT_EQ(notices[1].event, WPARAM{DBT_DEVICEREMOVECOMPLETE});
    EXPECT_EQ(notices[1].type, DWORD{DBT_DEVTYP_DEVICEINTERFACE});
    // closeOnQuery acts on queries only, so the handle is still open here and the test has to
    // close it.
    CloseHandle(handle);
}

TEST_F(DeviceNotifications, RegistrationsAreRefusedWithTheirError) {
    machine->plug("headset");
    DEV_BROADCAST_DEVICEINTERFACE_W classFilter{};
    classFilter.dbcc_size = sizeof(classFilter);
    classFilter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    DEV_BROADCAST_DEVICEINTERFACE_W shortFilter = classFilter;
    // Large enough for the common header but too short for an interface filter.
    shortFilter.dbcc_size = sizeof(DEV_BROADCAST_HDR);
    DEV_BROADCAST_HANDLE handleFilter{};
    handleFilter.dbch_size = sizeof(handleFilter);
    handleFilter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    // An event is a valid kernel handle that belongs to no device, which is what the handle filter
    // is refused for.
    handleFilter.dbch_handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HWND window = watcher.window();

    struct Refusal {
        HANDLE recipient;
        void* filter;
        DWORD flags;
        DWORD error;
    };
    // Each row spoils one thing: the flags, the filter pointer, the filter's size, the watched
    // handle, and last the recipient.
    for (const Refusal& refusal :
         {Refusal{window, &classFilter, 1, ERROR_INVALID_PARAMETER},
          Refusal{window, nullptr, 0, ERROR_INVALID_PARAMETER},
          Refusal{window, &shortFilter, 0, ERROR_INVALID_DATA},
          Refusal{window, &handleFilter, 0, ERROR_INVALID_HANDLE},
          Refusal{nullptr, &classFilter, 0, ERROR_INVALID_WINDOW_HANDLE}}) {
        EXPECT_EQ(RegisterDeviceNotificationW(refusal.recipient, refusal.filter, refusal.flags),
                  nullptr);
        EXPECT_EQ(GetLastError(), refusal.error);
    }
    const HDEVNOTIFY registration = watcher.watchClass(hidClass());
    EXPECT_TRUE(UnregisterDeviceNotification(registration));
    // A registration can be ended once; the second attempt finds the handle invalid.
    EXPECT_FALSE(UnregisterDeviceNotification(registration));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    CloseHandle(handleFilter.dbch_handle);
}

} // namespace
