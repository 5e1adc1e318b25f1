/*
 * Formats a label and its values into a line buffer on the stack and hands the line to LogMessage,
 * whose result goes back to the caller. Wide text is first narrowed to ASCII and then takes the
 * same path as narrow text.
 */
#include "cxaudio/core/FormattedLog.h"

#include "cxaudio/core/Log.h"

#include <cinttypes>
#include <cstdio>

namespace cxaudio {
namespace {

// Hex shows the value's 32 bits, decimal its sign.
#define CXAUDIO_VALUE "0x%" PRIX32 " (%" PRId32 ")"

// The hex format takes an unsigned argument; -1 shows as 0xFFFFFFFF (-1).
std::uint32_t bitsOf(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

// The first characters of a wide text that fit a line, as 8-bit text; the log's lines are
// ASCII whatever the locale.
void narrowInto(LogLine& line, const WCHAR* text) {
    std::size_t length = 0;
    // Stops at 199 characters, which leaves room for the terminator; a null text ends the loop at
    // once and gives an empty line.
    for (; text && text[length] && length + 1 < logLineSize; ++length) {
        const WCHAR c = text[length];
        // The unsigned cast keeps a negative character from passing as ASCII where WCHAR is
        // signed.
        line[length] = static_cast<std::uint32_t>(c) < 0x80 ? static_cast<char>(c) : '?';
    }
    line[length] = '\0';
}

} // namespace

int LogValue(std::uint32_t flags, const char* label, std::int32_t value) {
    LogLine line;
    std::snprintf(line, logLineSize, "%s: " CXAUDIO_VALUE, label, bitsOf(value), value);
    return LogMessage(flags, line);
}

int LogValueChange(std::uint32_t flags, const char* label, std::int32_t oldValue,
                   std::int32_t newValue) {
    LogLine line;
    std::snprintf(line, logLineSize, "%s: " CXAUDIO_VALUE " -> " CXAUDIO_VALUE, label,
                  bitsOf(oldValue), oldValue, bitsOf(newValue), newValue);
    return LogMessage(flags, line);
}

int LogFieldChange(std::uint32_t flags, const char* label, std::uint32_t address,
                   std::int32_t oldValue, std::int32_t newValue) {
    LogLine line;
    std::snprintf(line, logLineSize, "%s: 0x%" PRIX32 " [" CXAUDIO_VALUE " => " CXAUDIO_VALUE "]",
                  label, address, bitsOf(oldValue), oldValue, bitsOf(newValue), newValue);
    return LogMessage(flags, line);
}

int LogText(std::uint32_t flags, const char* label, const char* text) {
    LogLine line;
    // Passing null to %s is undefined, so an empty text takes its place.
    std::snprintf(line, logLineSize, "%s: %s", label, text ? text : "");
    return LogMessage(flags, line);
}

int LogWideText(std::uint32_t flags, const char* label, const WCHAR* text) {
    LogLine narrowText;
    narrowInto(narrowText, text);
    return LogText(flags, label, narrowText);
}

} // namespace cxaudio
