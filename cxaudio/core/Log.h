#pragma once

// The library's diagnostic log: one line per call, with a category prefix, delivered to an error
// sink (failures) and a log sink (the categories the mask lets through). The state is
// process-wide and unsynchronised: sinks are set before the library is used.

#include <cstddef>
#include <cstdint>

namespace cxaudio {

// The bits of a log call's flag word.
enum LogFlag : std::uint32_t {
    // A failure, reported with the calling thread's last OS error.
    LogError = 0x01,
    // With LogError: that OS error becomes the one GetLastOsError returns.
    LogRememberOsError = 0x02,
    LogConnection = 0x04,
    LogReportIo = 0x08,
    LogEeprom = 0x10,
    LogS37 = 0x20,
    LogSfs = 0x40,
    LogWarning = 0x80,
};

// The flag words of discovery and transport lines.
constexpr std::uint32_t LogConnectionError = LogError | LogRememberOsError | LogConnection;
constexpr std::uint32_t LogIoError = LogError | LogRememberOsError | LogReportIo;
// An I/O failure that is not the system's: the OS error is not remembered.
constexpr std::uint32_t LogIoFault = LogError | LogReportIo;
// The flag words of SFS image lines: a failure of the system's file access, and a fault of the
// image itself.
constexpr std::uint32_t LogSfsError = LogError | LogRememberOsError | LogSfs;
constexpr std::uint32_t LogSfsFault = LogError | LogSfs;

// A line is built in a buffer of this size, terminator included; a longer one is cut, and
// still ends with CR LF.
constexpr std::size_t logLineSize = 200;
using LogLine = char[logLineSize];

// Receives each delivered line; its result is what LogMessage returns.
using LogSink = int (*)(void* context, const char* line);

// Builds and delivers one line; returns what the last sink called returned, or 0.
int LogMessage(std::uint32_t flags, const char* text);

// A null function removes the sink.
void SetErrorCallback(void* context, LogSink function);
void SetLogCallback(void* context, LogSink function);

// The OS error of the last line logged with LogError | LogRememberOsError; 0 before any.
std::uint32_t GetLastOsError();

} // namespace cxaudio
