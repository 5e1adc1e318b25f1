#pragma once

#include "platform/WindowMessages.h"
#include "platform/simulated/HandleTable.h"
#include "platform/simulated/MessageQueue.h"
#include "platform/simulated/WindowObject.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace platform::simulated {

// What the window manager of the process keeps: window classes by module and name, windows,
// and a message queue per thread, made when the thread first creates a window or asks for a
// message and gone when the thread ends (its windows with it). Guarded by the kernel's lock.
// Failing calls set the last error.
class WindowManager {
public:
    static WindowManager& instance();

    ATOM registerClass(const WNDCLASSEXW& info);
    // The class's atom and what it was registered with (its name is not kept); 0 if unknown.
    ATOM findClass(HINSTANCE instance, LPCWSTR name, WNDCLASSEXW& info);
    // How many classes the process has registered, for tests of what a part leaves behind.
    std::size_t classCount() const;
    HWND createWindow(HINSTANCE instance, LPCWSTR className);
    bool destroyWindow(HWND window);
    std::shared_ptr<WindowObject> window(HWND window) const;

    bool post(DWORD thread, const MSG& message);
    // GetMessageW for the calling thread: runs sent messages while it waits for a posted one.
    MSG nextMessage();
    // SendMessageW: runs the window procedure on the window's own thread and returns its
    // result; 0 when the window is gone before it answered.
    LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // As a thread ends: its windows go, and what was sent to them is answered.
    void threadEnded(DWORD thread);

private:
    using Lock = std::unique_lock<std::mutex>;
    struct RegisteredClass {
        ATOM atom;
        WNDCLASSEXW info;
    };
    using ClassKey = std::pair<HINSTANCE, std::wstring>;

    WindowManager() = default;
    std::shared_ptr<MessageQueue> queueOfThisThread();
    void answer(SentMessage& sent, LRESULT result);
    void run(SentMessage& sent, Lock& lock);
    void forgetWindow(MessageQueue& queue, HWND window);

    std::map<ClassKey, RegisteredClass> classes_;
    ATOM nextAtom_ = 0xC000;
    HandleTable windows_{0x30010};
    std::map<DWORD, std::shared_ptr<MessageQueue>> queues_;
};

} // namespace platform::simulated
