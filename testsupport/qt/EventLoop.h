#pragma once

#include <functional>

// Runs the event loop until the condition holds or the time is up; true when it holds.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// Runs the event loop for a while, for things that must not happen.
void processEventsFor(int ms);
