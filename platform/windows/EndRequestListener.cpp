#include "platform/EndRequestListener.h"

#include <windows.h>

#include <mutex>

namespace platform {

namespace {

// The routine runs on a thread the system makes for each event.
std::mutex callbackLock;
std::function<void()> callback;

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    {
        std::lock_guard guard(callbackLock);
        if (callback)
            callback();
    }
    // The system ends the process as soon as the routine returns from a close event: waiting
    // here lets the program end in order, as long as the system allows.
    if (event == CTRL_CLOSE_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

struct EndRequestListener::Hooks {};

EndRequestListener::EndRequestListener(std::function<void()> onEndRequest)
    : hooks(std::make_unique<Hooks>()) {
    {
        std::lock_guard guard(callbackLock);
        callback = std::move(onEndRequest);
    }
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

EndRequestListener::~EndRequestListener() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    std::lock_guard guard(callbackLock);
    callback = nullptr;
}

} // namespace platform
