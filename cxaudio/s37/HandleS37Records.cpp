/*
 * Reads a patch file line by line and gathers the data of its records in the caller's chunk
 * buffer. Each line is parsed first, then a data record is checked against the address space and
 * added. The first failure ends the reading, and its status is passed up once chunks and file are
 * closed.
 */
#include "cxaudio/s37/HandleS37Records.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/S37FileSource.h"
#include "cxaudio/s37/S37LineParser.h"

namespace cxaudio {
namespace {

constexpr const char* operationName = "HandleS37Records";
constexpr std::uint32_t logS37Error = LogS37 | LogError;

std::int32_t TakeRecord(const S37Record& record, S37ChunkBuffer& chunks) {
    // The signed copy serves only the log; the chunk buffer gets the record's own address.
    const auto address = static_cast<std::int32_t>(record.address);
    if (!record.FitsAddressSpace()) {
        LogValue(logS37Error, "HandleS37Records(record beyond 32-bit addresses)", address);
        return StatusInvalidPatchFile;
    }
    if (!chunks.Add(record.address, {record.data, record.dataLength})) {
        LogValue(logS37Error, "HandleS37Records(memory chunks exceed the buffer)", address);
        return StatusInvalidPatchFile;
    }
    return StatusOk;
}

std::int32_t ReadRecords(S37FileSource& source, S37ChunkBuffer& chunks) {
    S37Line line;
    S37Record record;
    for (;;) {
        switch (source.Next(line)) {
        case S37LineSource::Read::End:
            return StatusOk;
        case S37LineSource::Read::Failed:
            LogMessage(logS37Error | LogRememberOsError, "HandleS37Records::fgets");
            return StatusFileReadError;
        case S37LineSource::Read::Line:
            break;
        }
        switch (ParseS37Line(line, record, operationName)) {
        case S37LineKind::Invalid:
            return StatusInvalidPatchFile;
        // An end record adds nothing and does not stop the loop: reading goes on until the source
        // reports its end, so data records after it are still taken.
        case S37LineKind::EndRecord:
            break;
        case S37LineKind::DataRecord:
            if (const std::int32_t status = TakeRecord(record, chunks); status != StatusOk)
                return status;
            break;
        }
    }
}

} // namespace

std::int32_t HandleS37Records(const WCHAR* path, S37ChunkBuffer& chunks) {
    S37FileSource source;
    if (!source.Open(path)) {
        LogWideText(logS37Error | LogRememberOsError, "HandleS37Records::fopen", path);
        return StatusFileOpenError;
    }
    const std::int32_t status = ReadRecords(source, chunks);
    // Runs after a failed read as well, so the chunks are closed whenever the file was opened; if
    // opening fails, they are left untouched.
    chunks.Close();
    if (!source.Close()) {
        LogMessage(logS37Error | LogRememberOsError, "HandleS37Records::fclose");
        // An earlier read or parse failure outranks the close error.
        return status == StatusOk ? StatusFileCloseError : status;
    }
    return status;
}

} // namespace cxaudio
