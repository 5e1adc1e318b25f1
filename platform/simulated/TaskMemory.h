#pragma once

#include "platform/WindowsTypes.h"

#include <string>

namespace platform::simulated {

// A copy of `text` with its terminating zero in task memory (CoTaskMemFree frees it); null
// when there is no memory.
LPWSTR taskMemoryCopy(const std::wstring& text);

} // namespace platform::simulated
