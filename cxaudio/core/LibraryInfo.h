#pragma once

// How the library names itself.

#include "platform/WindowsTypes.h"

namespace cxaudio {

const char* GetLibVersion();
const char* GetLibName();
const WCHAR* GetLibNameW();

} // namespace cxaudio
