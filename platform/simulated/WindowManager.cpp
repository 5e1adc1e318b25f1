/*
 * Keeps window classes, windows and per-thread message queues, and carries messages between
 * threads. A posted message is queued and later returned by nextMessage(); a sent one is run on
 * the window's thread, while the sender waits for its answer. State changes happen under the
 * kernel's lock, which is let go while a window procedure runs. Waiting threads sleep on the
 * kernel's change signal, so a change they may be waiting for must raise it.
 */
#include "platform/simulated/WindowManager.h"

#include "platform/simulated/Kernel.h"
#include "platform/simulated/ThreadState.h"
#include "sim/pnp/TextCase.h"

#include <algorithm>

namespace platform::simulated {
namespace {

// Ends the thread's message queue when the thread ends.
struct QueueOwner {
    DWORD thread;
    ~QueueOwner();
};

} // namespace

WindowManager& WindowManager::instance() {
    // Never destroyed: threads may still get messages while the process ends.
    static WindowManager* manager = new WindowManager;
    return *manager;
}

ATOM WindowManager::registerClass(const WNDCLASSEXW& info) {
    // Class atoms given as names are not offered.
    const bool named = reinterpret_cast<std::uintptr_t>(info.lpszClassName) > 0xFFFF;
    if (!named || !info.lpfnWndProc || info.cbWndExtra < 0 || info.cbClsExtra < 0)
        return failWith(ERROR_INVALID_PARAMETER, ATOM{0});
    const auto lock = Kernel::instance().lock();
    // Names are compared without regard to case and per module: "Foo" and "FOO" clash within one
    // module, but not across two.
    const ClassKey key{info.hInstance, sim::toLower(info.lpszClassName)};
    if (classes_.contains(key))
        return failWith(ERROR_CLASS_ALREADY_EXISTS, ATOM{0});
    RegisteredClass entry{nextAtom_++, info};
    // These point to the caller's strings, which need not outlive the call.
    entry.info.lpszClassName = nullptr;
    entry.info.lpszMenuName = nullptr;
    classes_.emplace(key, entry);
    return entry.atom;
}

ATOM WindowManager::findClass(HINSTANCE instance, LPCWSTR name, WNDCLASSEXW& info) {
    const auto lock = Kernel::instance().lock();
    const auto it = classes_.find({instance, sim::toLower(name)});
    if (it == classes_.end())
        return failWith(ERROR_CLASS_DOES_NOT_EXIST, ATOM{0});
    info = it->second.info;
    // The stored name was cleared, so the caller gets back the pointer it passed in.
    info.lpszClassName = name;
    return it->second.atom;
}

std::size_t WindowManager::classCount() const {
    const auto lock = Kernel::instance().lock();
    return classes_.size();
}

HWND WindowManager::createWindow(HINSTANCE instance, LPCWSTR className) {
    auto lock = Kernel::instance().lock();
    const auto it = classes_.find({instance, sim::toLower(className)});
    if (it == classes_.end())
        return failWith(ERROR_CANNOT_FIND_WND_CLASS, HWND{nullptr});
    const WNDCLASSEXW& info = it->second.info;
    // Makes the queue if the thread has none yet. destroyWindow() and send() count on every
    // window's thread having one.
    const auto queue = queueOfThisThread();
    const HWND window = static_cast<HWND>(windows_.insert(std::make_shared<WindowObject>(
        info.lpfnWndProc, ThreadState::current().id, info.cbWndExtra)));
    queue->windows.push_back(window);
    return window;
}

bool WindowManager::destroyWindow(HWND window) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    const auto target = windows_.find<WindowObject>(window);
    if (!target)
        return failWith(ERROR_INVALID_WINDOW_HANDLE, false);
    // Only the thread that created a window may destroy it.
    if (target->thread != ThreadState::current().id)
        return failWith(ERROR_ACCESS_DENIED, false);
    forgetWindow(*queues_.at(target->thread), window);
    kernel.signalChanged();
    return true;
}

std::shared_ptr<WindowObject> WindowManager::window(HWND window) const {
    const auto lock = Kernel::instance().lock();
    return windows_.find<WindowObject>(window);
}

bool WindowManager::post(DWORD thread, const MSG& message) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    const auto it = queues_.find(thread);
    // A running thread without a queue is refused otherwise than one that has ended.
    if (it == queues_.end())
        return failWith(ThreadState::isRunning(thread) ? ERROR_INVALID_THREAD_ID
                                                       : ERROR_INVALID_PARAMETER,
                        false);
    it->second->posted.push_back(message);
    kernel.signalChanged();
    return true;
}

MSG WindowManager::nextMessage() {
    Kernel& kernel = Kernel::instance();
    auto lock = kernel.lock();
    const auto queue = queueOfThisThread();
    for (;;) {
        if (!queue->sent.empty()) {
            // A copy of the shared pointer, since the entry leaves the queue before it is run.
            const auto sent = queue->sent.front();
            queue->sent.pop_front();
            run(*sent, lock);
            // The lock was released while the procedure ran, so both queues are looked at afresh.
            // Sent messages thus go ahead of posted ones.
            continue;
        }
        if (!queue->posted.empty()) {
            const MSG message = queue->posted.front();
            queue->posted.pop_front();
            return message;
        }
        // The signal covers any change in the kernel, not just this queue, hence the loop.
        kernel.awaitChange(lock);
    }
}

LRESULT WindowManager::send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Kernel& kernel = Kernel::instance();
    auto lock = kernel.lock();
    const auto target = windows_.find<WindowObject>(window);
    if (!target)
        return 0;
    auto sent = std::make_shared<SentMessage>(SentMessage{
        .message = {.hwnd = window, .message = message, .wParam = wParam, .lParam = lParam}});
    // Run directly: a thread that queued a message to itself and waited would never get to answer
    // it.
    if (target->thread == ThreadState::current().id) {
        run(*sent, lock);
        return sent->result;
    }
    // The queue and this call share the message, so the result can still be read after the
    // receiver has dropped it.
    queues_.at(target->thread)->sent.push_back(sent);
    kernel.signalChanged();
    while (!sent->answered)
        kernel.awaitChange(lock);
    return sent->result;
}

std::shared_ptr<MessageQueue> WindowManager::queueOfThisThread() {
    const DWORD thread = ThreadState::current().id;
    auto& queue = queues_[thread];
    if (!queue) {
        queue = std::make_shared<MessageQueue>();
        // Built on the thread's first use of its queue and destroyed with the thread. As
        // ThreadState::current() was called above, that state is older and outlives this owner.
        thread_local QueueOwner owner{thread};
    }
    return queue;
}

// With the kernel's lock held. Wakes the sender waiting in send().
void WindowManager::answer(SentMessage& sent, LRESULT result) {
    sent.result = result;
    sent.answered = true;
    Kernel::instance().signalChanged();
}

// Enters and leaves with the lock held, but releases it around the procedure, which may call back
// into functions that take it. A window that is gone by now answers 0.
void WindowManager::run(SentMessage& sent, Lock& lock) {
    const auto target = windows_.find<WindowObject>(sent.message.hwnd);
    LRESULT result = 0;
    if (target) {
        lock.unlock();
        const MSG& m = sent.message;
        result = target->procedure(m.hwnd, m.message, m.wParam, m.lParam);
        lock.lock();
    }
    answer(sent, result);
}

void WindowManager::threadEnded(DWORD thread) {
    const auto lock = Kernel::instance().lock();
    const auto it = queues_.find(thread);
    if (it == queues_.end())
        return;
    // Keeps the queue alive past its removal from the map, for the clean-up below.
    const auto queue = it->second;
    queues_.erase(it);
    // Loops over a copy, because forgetWindow() erases from the queue's own list.
    for (const HWND window : std::vector(queue->windows))
        forgetWindow(*queue, window);
    for (const auto& sent : queue->sent)
        answer(*sent, 0);
}

void WindowManager::forgetWindow(MessageQueue& queue, HWND window) {
    windows_.remove(window);
    std::erase(queue.windows, window);
    // Messages sent to it and not taken yet are answered now, so that no sender waits for ever.
    std::erase_if(queue.sent, [&](const auto& sent) {
        if (sent->message.hwnd != window)
            return false;
        answer(*sent, 0);
        return true;
    });
}

QueueOwner::~QueueOwner() {
    WindowManager::instance().threadEnded(thread);
}

} // namespace platform::simulated
