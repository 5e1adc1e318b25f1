/*
 * Checks window classes, window memory, the tie between windows and their threads, thread message
 * queues, and the text form of UUIDs. The window tests register a class through registerTestClass
 * and make message-only windows of it with createWindow. What belongs to a thread is tested with
 * helper threads, which tell by event when they are ready or are joined before the check.
 */
#include "platform/KernelObjects.h"
#include "platform/ProcessModules.h"
#include "platform/RpcRuntime.h"
#include "platform/WindowMessages.h"
#include "tests/platform/shared/TestPc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

namespace {

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// A class of its own per call, since classes stay registered while the process runs; each test
// starts a new machine, whose clock starts again, so the tick count would not tell them apart.
std::wstring registerTestClass(int extraBytes) {
    // Atomic, because a test also registers its class from a second thread.
    static std::atomic<int> registered{0};
    const std::wstring name = L"WindowTest_" + std::to_wstring(++registered);
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    info.lpfnWndProc = plainProcedure;
    info.cbWndExtra = extraBytes;
    info.hInstance = GetModuleHandleW(nullptr);
    info.lpszClassName = name.c_str();
    EXPECT_NE(RegisterClassExW(&info), ATOM{0});
    return name;
}

// Message-only, which needs no display.
HWND createWindow(const std::wstring& className) {
    return CreateWindowExW(0, className.c_str(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

class Windows : public testing::Test {
protected:
    void SetUp() override { test_pc::startWithoutDevices(); }
};

TEST_F(Windows, AClassIsRegisteredOncePerModuleAndFoundInAnyLetterCase) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW found{};
    EXPECT_FALSE(GetClassInfoExW(module, L"NoSuchClass", &found));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_CLASS_DOES_NOT_EXIST});

    const std::wstring name = registerTestClass(8);
    WNDCLASSEXW again{};
    again.cbSize = sizeof(again);
    again.lpfnWndProc = plainProcedure;
    again.hInstance = module;
    again.lpszClassName = name.c_str();
    // A name can be registered once per module, even with the same procedure.
    EXPECT_EQ(RegisterClassExW(&again), ATOM{0});
    EXPECT_EQ(GetLastError(), DWORD{ERROR_CLASS_ALREADY_EXISTS});

    std::wstring otherCase = name;
    // Turns "WindowTest_" into "windowTest_", which must still find the class.
    otherCase[0] = L'w';
    ASSERT_TRUE(GetClassInfoExW(module, otherCase.c_str(), &found));
    EXPECT_EQ(found.lpfnWndProc, &plainProcedure);
    EXPECT_EQ(found.cbWndExtra, 8);
}

TEST_F(Windows, ExtraBytesHoldAPointerAndNothingOutsideThem) {
    const HWND window = createWindow(registerTestClass(sizeof(LONG_PTR)));
    ASSERT_NE(window, nullptr);
    int object = 0;
    const auto pointer = reinterpret_cast<LONG_PTR>(&object);
    EXPECT_EQ(SetWindowLongPtrW(window, 0, pointer), LONG_PTR{0});
    EXPECT_EQ(GetWindowLongPtrW(window, 0), pointer);
    // The extra bytes hold exactly one LONG_PTR, so 0 is the one index that fits: -1 starts before
    // them, 1 runs over their end, and the size itself starts behind them.
    for (const int index : {-1, 1, int{sizeof(LONG_PTR)}}) {
        // A return of 0 can also be the previous value, so the last error tells success from
        // failure and has to be cleared first.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SetWindowLongPtrW(window, index, 1), LONG_PTR{0});
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_INDEX}) << index;
    }
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(GetWindowLongPtrW(window, 0), LONG_PTR{0});
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
}

TEST_F(Windows, AreDestroyedByTheirOwnThreadOnlyAndGoWithIt) {
    const std::wstring name = registerTestClass(0);
    HWND window = nullptr;
    DWORD refusal = 0;
    // The window goes with the thread that made it, so after the join the handle is a non-null
    // value that names no window.
    std::thread owner([&] { window = createWindow(name); });
    owner.join();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(window, 0), LONG_PTR{0});
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});

    const HWND mine = createWindow(name);
    std::thread other([&] {
        DestroyWindow(mine);
        // Read inside the thread that made the call, since the last error is kept per thread.
        refusal = GetLastError();
    });
    other.join();
    EXPECT_EQ(refusal, DWORD{ERROR_ACCESS_DENIED});
    // Succeeds here, which also shows that the refused call left the window in place.
    EXPECT_TRUE(DestroyWindow(mine));
}

TEST_F(Windows, PostedThreadMessagesComeInOrderAndQuitEndsTheLoop) {
    DWORD thread = 0;
    std::vector<UINT> received;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread loop([&] {
        thread = GetCurrentThreadId();
        createWindow(registerTestClass(0)); // makes the thread's queue
        // Set after the window exists, since a message posted to a thread without a queue would be
        // refused.
        SetEvent(ready);
        MSG message{};
        // GetMessageW returns 0 for WM_QUIT and -1 for an error, and either ends the loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            received.push_back(message.message);
            DispatchMessageW(&message);
        }
        // WM_QUIT never reaches the loop's body, so it is recorded here from the message that
        // ended the loop.
        received.push_back(message.message);
    });
    ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(PostThreadMessageW(thread, WM_DEVICECHANGE, 0, 0));
    EXPECT_TRUE(PostThreadMessageW(thread, WM_QUIT, 0, 0));
    loop.join();
    EXPECT_EQ(received, (std::vector<UINT>{WM_DEVICECHANGE, WM_QUIT}));
    EXPECT_FALSE(PostThreadMessageW(thread, WM_QUIT, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER}); // the thread has ended
    CloseHandle(ready);
}

TEST_F(Windows, AThreadWithoutAQueueTakesNoPostedMessage) {
    const HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD thread = 0;
    std::thread idle([&] {
        thread = GetCurrentThreadId();
        SetEvent(started);
        // Keeps the thread alive without a window or message call, so the refusal comes from the
        // lacking queue and not from a thread that has ended.
        WaitForSingleObject(done, INFINITE);
    });
    ASSERT_EQ(WaitForSingleObject(started, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(PostThreadMessageW(thread, WM_QUIT, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_THREAD_ID});
    SetEvent(done);
    idle.join();
    CloseHandle(done);
    CloseHandle(started);
}

TEST(Uuids, AreNewEachTimeAndReadAsLowerCaseText) {
    UUID first{};
    UUID second{};
    ASSERT_EQ(UuidCreate(&first), RPC_S_OK);
    ASSERT_EQ(UuidCreate(&second), RPC_S_OK);
    EXPECT_NE(first, second);
    RPC_WSTR text = nullptr;
    ASSERT_EQ(UuidToStringW(&first, &text), RPC_S_OK);
    const std::wstring form(reinterpret_cast<wchar_t*>(text));
    // The runtime allocated the text, so it is given back to it, after `form` has taken its copy.
    EXPECT_EQ(RpcStringFreeW(&text), RPC_S_OK);
    ASSERT_EQ(form.size(), 36u);
    for (std::size_t i = 0; i < form.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23: 32 digits and 4
        // dashes make 36.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        EXPECT_EQ(form[i] == L'-', dash) << i;
        EXPECT_TRUE(dash || (std::iswxdigit(form[i]) && !std::iswupper(form[i]))) << i;
    }
    // The first digit of the third group is the version; 4 marks a random UUID.
    EXPECT_EQ(form[14], L'4');
}

} // namespace
