#pragma once

#include "platform/EndRequestListener.h"

#include <functional>
#include <mutex>

namespace app {

// Requests from outside that the process end (SIGTERM and SIGINT, a console's events), taken for
// the whole life of the process. While the program runs they go where it says, and one that
// came before is kept for it; once it has begun to end they change nothing, so that its ending
// (the chip finished, the audio service and the defaults back, everything written) is never
// cut short.
class EndRequestRelay {
public:
    EndRequestRelay();

    // From any thread: requests go to `onEndRequest` from now on, one already made at once.
    void forwardTo(std::function<void()> onEndRequest);
    // No call of the earlier `onEndRequest` runs once this has returned.
    void stopForwarding();

private:
    void take();

    std::mutex lock;
    std::function<void()> target;
    bool pending = false;
    bool forwarding = true;
    // Last, so that no request comes before the state above is made or after it is gone.
    platform::EndRequestListener listener;
};

} // namespace app
