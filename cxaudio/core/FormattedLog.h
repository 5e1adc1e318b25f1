#pragma once

// Log lines that show a value beside its label ("label: value"), built in a line-sized buffer
// and passed on to LogMessage with the same flags. They return what LogMessage returns.

#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

// "label: 0x1F (31)"
int LogValue(std::uint32_t flags, const char* label, std::int32_t value);
// "label: 0x1 (1) -> 0x2 (2)"
int LogValueChange(std::uint32_t flags, const char* label, std::int32_t oldValue,
                   std::int32_t newValue);
// "label: 0x2B [0x1 (1) => 0x2 (2)]"
int LogFieldChange(std::uint32_t flags, const char* label, std::uint32_t address,
                   std::int32_t oldValue, std::int32_t newValue);
// "label: text"; a null text shows as nothing.
int LogText(std::uint32_t flags, const char* label, const char* text);
// "label: text", each character outside ASCII shown as '?'.
int LogWideText(std::uint32_t flags, const char* label, const WCHAR* text);

} // namespace cxaudio
