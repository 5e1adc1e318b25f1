/*
 * Enters COM on construction and leaves it on destruction, which must happen on the same thread;
 * S_FALSE, for a thread already initialised, counts as success and is balanced too.
 */
#include "system/ScopedComInitialization.h"

#include "platform/Com.h"

namespace sysaudio {

ScopedComInitialization::ScopedComInitialization()
    : initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ScopedComInitialization::~ScopedComInitialization() {
    if (initialized)
        CoUninitialize();
}

} // namespace sysaudio
