#pragma once

#include <functional>
#include <memory>

namespace platform {

// Requests from outside that the process end: SIGTERM and SIGINT, on Windows a console's Ctrl+C,
// Ctrl+Break and close events. While a listener lives such a request no longer ends the process:
// it calls `onEndRequest` on a thread of the listener's own, never inside a signal handler, so
// that the program can end in order. One listener at a time in a process.
class EndRequestListener {
public:
    explicit EndRequestListener(std::function<void()> onEndRequest);
    // Puts the earlier handling back; no call of `onEndRequest` runs once it has returned.
    ~EndRequestListener();

    EndRequestListener(const EndRequestListener&) = delete;
    EndRequestListener& operator=(const EndRequestListener&) = delete;

private:
    struct Hooks;
    std::unique_ptr<Hooks> hooks;
};

} // namespace platform
