#pragma once

#include "platform/WindowMessages.h"

#include <deque>
#include <memory>
#include <vector>

namespace platform::simulated {

// A message sent to a window of another thread: the sender waits until the window's thread
// has run the window procedure on it, which happens while that thread gets its messages.
struct SentMessage {
    MSG message{};
    LRESULT result = 0;
    bool answered = false;
};

// A thread's message queue: the messages posted to the thread, the messages sent to its
// windows and not taken yet, and its windows. Guarded by the kernel's lock.
struct MessageQueue {
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<HWND> windows;
};

} // namespace platform::simulated
