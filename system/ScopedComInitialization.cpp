#include "system/ScopedComInitialization.h"

#include "platform/Com.h"

ScopedComInitialization::ScopedComInitialization()
    : initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ScopedComInitialization::~ScopedComInitialization() {
    if (initialized)
        CoUninitialize();
}
