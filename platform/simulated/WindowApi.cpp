// Window classes, windows and message queues on the simulated machine.

#include "platform/WindowMessages.h"

#include "platform/KernelObjects.h"
#include "platform/simulated/Kernel.h"
#include "platform/simulated/ThreadState.h"
#include "platform/simulated/WindowManager.h"

using namespace platform::simulated;

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx) {
    if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW))
        return failWith(ERROR_INVALID_PARAMETER, ATOM{0});
    return WindowManager::instance().registerClass(*lpwcx);
}

// The class's atom serves as the result: non-zero for a known class, 0 for an unknown one.
BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
    if (!lpszClass || !lpwcx)
        return failWith(ERROR_INVALID_PARAMETER, FALSE);
    return WindowManager::instance().findClass(hInstance, lpszClass, *lpwcx);
}

// Only the class, its module and the parent matter. The window procedure is not called during
// creation, so it sees no WM_CREATE and never gets the creation parameter.
HWND WINAPI CreateWindowExW(DWORD, LPCWSTR lpClassName, LPCWSTR, DWORD, int, int, int, int,
                            HWND hWndParent, HMENU, HINSTANCE hInstance, LPVOID) {
    if (!lpClassName)
        return failWith(ERROR_CANNOT_FIND_WND_CLASS, HWND{nullptr});
    // Only top-level and message-only windows are offered.
    if (hWndParent && hWndParent != HWND_MESSAGE)
        return failWith(ERROR_INVALID_WINDOW_HANDLE, HWND{nullptr});
    return WindowManager::instance().createWindow(hInstance, lpClassName);
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    return WindowManager::instance().destroyWindow(hWnd) ? TRUE : FALSE;
}

LRESULT WINAPI DefWindowProcW(HWND, UINT Msg, WPARAM, LPARAM) {
    // Device-change queries are granted.
    return Msg == WM_DEVICECHANGE ? TRUE : 0;
}

// A result of 0 may be the previous value or a failure. To tell them apart, callers clear the last
// error first and look at it afterwards.
LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    const auto window = WindowManager::instance().window(hWnd);
    if (!window)
        return failWith(ERROR_INVALID_WINDOW_HANDLE, LONG_PTR{0});
    // Success leaves the last error as it was, as on Windows.
    const auto lock = Kernel::instance().lock();
    const auto previous = window->setExtra(nIndex, dwNewLong);
    return previous ? *previous : failWith(ERROR_INVALID_INDEX, LONG_PTR{0});
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
    const auto window = WindowManager::instance().window(hWnd);
    if (!window)
        return failWith(ERROR_INVALID_WINDOW_HANDLE, LONG_PTR{0});
    const auto lock = Kernel::instance().lock();
    const auto value = window->extra(nIndex);
    return value ? *value : failWith(ERROR_INVALID_INDEX, LONG_PTR{0});
}

// Blocks until a message is posted to the thread, and runs window procedures for sent messages
// meanwhile. The result has three values: -1 for bad arguments, FALSE for WM_QUIT, TRUE otherwise,
// so a loop that tests only for non-zero would go on after an error.
BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    // Only the unfiltered form, every message of the thread, is offered.
    if (!lpMsg || hWnd || wMsgFilterMin != 0 || wMsgFilterMax != 0)
        return failWith(ERROR_INVALID_PARAMETER, BOOL{-1});
    *lpMsg = WindowManager::instance().nextMessage();
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    // Messages from PostThreadMessageW name no window and end here; the thread's loop must handle
    // them before dispatching.
    if (!lpMsg || !lpMsg->hwnd)
        return 0;
    const auto window = WindowManager::instance().window(lpMsg->hwnd);
    if (!window)
        return failWith(ERROR_INVALID_WINDOW_HANDLE, LRESULT{0});
    // Called without the kernel's lock, so the procedure may use the window functions itself.
    // `window` keeps the object alive even if the procedure destroys the window.
    return window->procedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // The window stays null, which marks this as a message to the thread itself.
    const MSG message{.message = Msg, .wParam = wParam, .lParam = lParam, .time = GetTickCount()};
    return WindowManager::instance().post(idThread, message) ? TRUE : FALSE;
}
