#include "cxaudio/core/Log.h"

#include "platform/KernelObjects.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace cxaudio {
namespace {

// Errors, connection, S37, SFS and warning lines reach the log sink; report I/O and EEPROM
// information stay out. Nothing in the program changes it.
constexpr std::uint32_t categoryMask = 0xE7;

struct Sink {
    void* context = nullptr;
    LogSink function = nullptr;
};
Sink errorSink;
Sink logSink;
// Error lines may come from several threads at once.
std::atomic<std::uint32_t> lastOsError{0};

// The first matching category names the line.
const char* prefixOf(std::uint32_t flags) {
    if (flags & LogWarning)
        return "WARN:";
    if (flags & LogConnection)
        return "CON:";
    if (flags & LogS37)
        return "S37:";
    if (flags & LogSfs)
        return "SFS:";
    if (flags & LogReportIo)
        return "IO:";
    return "INFO:";
}

// Ends the formatted line with CR LF, cutting it where both would not fit.
void endLine(LogLine& line) {
    static const char lineEnd[] = "\r\n";
    const std::size_t length = std::min(std::strlen(line), logLineSize - sizeof lineEnd);
    std::memcpy(line + length, lineEnd, sizeof lineEnd);
}

void buildErrorLine(LogLine& line, const char* prefix, std::uint32_t osError, const char* text) {
    std::snprintf(line, logLineSize, "%sERROR(%08" PRIX32 "): %s", prefix, osError, text);
    endLine(line);
}

void buildInfoLine(LogLine& line, const char* prefix, const char* text) {
    std::snprintf(line, logLineSize, "%s%s", prefix, text);
    endLine(line);
}

} // namespace

int LogMessage(std::uint32_t flags, const char* text) {
    const char* prefix = prefixOf(flags);
    LogLine line;
    int result = 0;
    if (flags & LogError) {
        const std::uint32_t osError = GetLastError();
        if (flags & LogRememberOsError)
            lastOsError = osError;
        buildErrorLine(line, prefix, osError, text);
        // Failures are reported whatever the mask says.
        if (errorSink.function)
            result = errorSink.function(errorSink.context, line);
    } else {
        buildInfoLine(line, prefix, text);
    }
    if ((flags & categoryMask) && logSink.function)
        result = logSink.function(logSink.context, line);
    return result;
}

void SetErrorCallback(void* context, LogSink function) {
    errorSink = {context, function};
}

void SetLogCallback(void* context, LogSink function) {
    logSink = {context, function};
}

std::uint32_t GetLastOsError() {
    return lastOsError;
}

} // namespace cxaudio
