#pragma once

// The outcome of every library operation: 0 for success, 1 to 60 for the failures with fixed
// texts.

#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

// The text of a status code; "Invalid status" for anything outside the table, negatives too.
const char* GetStatusName(std::int32_t status);
const WCHAR* GetStatusNameW(std::int32_t status);

} // namespace cxaudio
