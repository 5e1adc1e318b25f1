/*
 * Calls the target with the lock held, so stopForwarding() waits out a call in progress, and the
 * target must not call back into the relay.
 */
#include "app/EndRequestRelay.h"

namespace app {

EndRequestRelay::EndRequestRelay()
    : listener([this] { take(); }) {}

void EndRequestRelay::forwardTo(std::function<void()> onEndRequest) {
    std::lock_guard guard(lock);
    target = std::move(onEndRequest);
    if (pending && forwarding)
        target();
}

void EndRequestRelay::stopForwarding() {
    std::lock_guard guard(lock);
    forwarding = false;
    target = nullptr;
}

void EndRequestRelay::take() {
    std::lock_guard guard(lock);
    if (!forwarding)
        return;
    if (target)
        target();
    else
        pending = true;
}

} // namespace app
