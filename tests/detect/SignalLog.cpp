/*
 * Turns the signals of a DeviceListener into a list of texts that a test can wait for and compare.
 * Arrivals are also kept as copies and as pointers, so that a removal, whose pointer is not read,
 * can still be given its ID.
 */
#include "tests/detect/SignalLog.h"

#include "platform/ThreadHandOver.h"
#include "testsupport/qt/EventLoop.h"

#include <algorithm>
#include <cstdio>

SignalLog::SignalLog(detect::DeviceListener& listener) {
    connect(&listener, &detect::DeviceListener::deviceArrived, this,
            [this](DeviceInstance* instance) {
                // Comes before the first read of the instance, which was filled in another thread.
                platform::takeOver(instance);
                events.push_back("arrived " + idText(*instance));
                // Copy and pointer are added together, so the same index in both lists means the
                // same device. The removal below relies on that.
                arrived.push_back(*instance);
                arrivedPointers.push_back(instance);
            });
    connect(
        &listener, &detect::DeviceListener::deviceRemoved, this, [this](DeviceInstance* instance) {
            const auto it = std::ranges::find(arrivedPointers, instance);
            const auto index = static_cast<std::size_t>(it - arrivedPointers.begin());
            // Only compared, never read: the device has gone.
            events.push_back("removed " +
                             (it == arrivedPointers.end() ? "unknown" : idText(arrived[index])));
            removedPointers.push_back(instance);
        });
    connect(&listener, &detect::DeviceListener::deviceHandleChanged, this,
            [this] { events.push_back("handle changed"); });
    connect(&listener, &detect::DeviceListener::deviceEnumerationComplete, this,
            [this](int count) { events.push_back("complete " + std::to_string(count)); });
}

// Counts the whole log, which is not cleared between waits: an event that came earlier satisfies
// the wait at once, and a repeat needs a higher count.
bool SignalLog::waitFor(const std::string& event, int count) {
    return waitUntil([&] { return std::ranges::count(events, event) >= count; });
}

std::string SignalLog::idText(const DeviceInstance& instance) {
    char text[16];
    std::snprintf(text, sizeof(text), "%04x:%04x", instance.id.vendorId, instance.id.productId);
    return text;
}
