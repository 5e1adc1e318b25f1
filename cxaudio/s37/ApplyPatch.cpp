/*
 * Runs one pass over the records of a patch, taken from a file or from lines in memory, and
 * settles its final status. The record loop fills the patch image in the state shared by the
 * process and, when writing or verifying, hands its work to the caller's step. An information pass
 * has no step: once the loop has run, its totals and last records are used to identify the file,
 * and the findings are copied to the caller's record.
 */
#include "cxaudio/s37/ApplyPatch.h"

#include "cxaudio/core/DeclaredRecord.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/PatchFileInfo.h"
#include "cxaudio/s37/PatchState.h"
#include "cxaudio/s37/S37FileIdentification.h"
#include "cxaudio/s37/S37FileSource.h"
#include "cxaudio/s37/S37MemorySource.h"
#include "cxaudio/s37/S37RecordLoop.h"

#include <cstdio>
#include <cstring>

namespace cxaudio {
namespace {

constexpr std::uint32_t logS37Error = LogS37 | LogError;
constexpr std::uint32_t logS37SystemError = logS37Error | LogRememberOsError;

std::int32_t runOnFile(const WCHAR* path, S37RecordLoop& loop, S37RecordStep* step) {
    S37FileSource file;
    if (!file.Open(path)) {
        LogMessage(logS37SystemError, "ApplyPatch::fopen");
        return StatusFileOpenError;
    }
    std::int32_t status = loop.Run(file, step);
    // The file is closed after a failed run too, and a close error is reported only if the run
    // itself succeeded, so the first failure is the one returned.
    if (!file.Close()) {
        LogMessage(logS37SystemError, "ApplyPatch::fclose");
        if (status == StatusOk)
            status = StatusFileCloseError;
    }
    return status;
}

std::int32_t runOnSource(const WCHAR* path, const char* const* lines, std::uint32_t lineCount,
                         S37RecordLoop& loop, S37RecordStep* step) {
    if (path && !lines)
        return runOnFile(path, loop, step);
    // Both sources at once, neither of them, or zero lines end in StatusInvalidOperation below.
    if (!path && lines && lineCount) {
        S37MemorySource memory(lines, lineCount);
        return loop.Run(memory, step);
    }
    return StatusInvalidOperation;
}

// Starts from the caller's record, so that what the pass does not set stays as the caller
// preset it.
PatchFileInfo callersInfo(const void* result) {
    PatchFileInfo info;
    if (result)
        std::memcpy(&info, result, DeclaredBytes<PatchFileInfo>(result));
    return info;
}

// Identifies the file from what the loop read, even after a failure; only a file read whole
// adds ignore ranges or is refused for unsafe contents.
std::int32_t finishInformation(const S37RecordLoop& loop, PatchState& state, std::int32_t status,
                               void* result) {
    PatchFileInfo info = callersInfo(result);
    const S37RecordLoop::Totals& totals = loop.Counted();
    info.dataRecordCount = totals.dataRecords;
    info.endRecordCount = totals.endRecords;
    info.dataByteCount = totals.dataBytes;
    info.highestAddress = totals.highestAddress;
    IdentifyPatchFile(state.image, loop.LastRecord(), loop.RecordBeforeLast(), info);
    // These ranges stay in the shared state after the call, where a later pass finds them unless
    // it clears the state.
    if (status == StatusOk && info.layoutVersion != 0)
        ProtectLayoutFields(info, state.ignoreRanges);
    if (info.fileFamily == PatchFamilyCx20562) {
        info.magicByteCount = totals.magicBytes;
        // The refusal replaces only the status: the record is still copied out below, so the
        // caller sees the count that caused it.
        if (totals.magicBytes != 0 && status == StatusOk)
            status = StatusUnsafePatchFile;
    }
    CopyToDeclaredSize(info, result);
    return status;
}

// The line as read, without its line end: the log ends each line itself.
void logLine(const S37Line& line) {
    std::size_t length = line.length;
    while (length && (line.text[length - 1] == '\r' || line.text[length - 1] == '\n'))
        --length;
    LogLine text;
    // The precision ends the text at the trimmed length, and snprintf cuts whatever exceeds the
    // log line.
    std::snprintf(text, logLineSize, "%.*s", static_cast<int>(length), line.text);
    LogMessage(logS37Error, text);
}

void logFailure(const S37RecordLoop& loop, std::int32_t status) {
    // A failure before any line was read has no line to show, so only the status is logged.
    if (const S37Line* line = loop.LastLine())
        logLine(*line);
    LogValue(logS37Error, "Failed to program S37 record", status);
}

} // namespace

std::int32_t ApplyPatch(std::uint32_t memoryType, std::uint32_t options, const WCHAR* path,
                        const char* const* lines, std::uint32_t lineCount, void* result,
                        S37RecordStep* step) {
    LogMessage(LogS37, "ApplyPatch(start)");
    LogValue(LogS37, "ApplyPatch(options)", static_cast<std::int32_t>(options));
    // Options 0x08 become 0x18 here. A caller who passes 0x11 also gets an information pass,
    // because that bit takes precedence over writing below.
    if (!(options & (PatchWrite | PatchVerify)))
        options |= PatchInformation;
    const bool information = options & PatchInformation;
    PatchState& state = ProcessPatchState();
    if (information || (options & PatchClearState))
        state.Clear();
    S37RecordLoop loop(memoryType, state.image);
    // Writing or verifying without a step would read the file and do nothing with it.
    std::int32_t status = StatusInvalidOperation;
    if (information || step)
        status = runOnSource(path, lines, lineCount, loop, information ? nullptr : step);
    // Finish runs only after every record went through; a failed run skips it and keeps its own
    // status.
    if (!information && status == StatusOk && step)
        status = step->Finish();
    if (information && loop.Ran())
        status = finishInformation(loop, state, status, result);
    if (status != StatusOk)
        logFailure(loop, status);
    LogMessage(LogS37, "ApplyPatch(end)");
    return status;
}

} // namespace cxaudio
