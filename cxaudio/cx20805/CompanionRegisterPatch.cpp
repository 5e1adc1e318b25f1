/*
 * Gathers an S37 file into chunks, then writes and checks them one after another. The first status
 * other than StatusOk ends the run, and chunks written before it stay in the registers.
 */
#include "cxaudio/cx20805/CompanionRegisterPatch.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/HandleS37Records.h"

#include <algorithm>
#include <vector>

namespace cxaudio {

std::int32_t CompanionRegisterPatch::Run(const WCHAR* path) {
    S37ChunkBuffer chunks;
    if (!chunks.Allocate()) {
        LogMessage(LogS37 | LogError, "HandleS37Records::malloc");
        return StatusInsufficientMemory;
    }
    // The file is parsed in full before the first register write, so a parse failure leaves the
    // registers untouched.
    if (const std::int32_t status = HandleS37Records(path, chunks); status != StatusOk)
        return status;
    for (const S37ChunkBuffer::Chunk& chunk : chunks.Chunks())
        if (const std::int32_t status = PatchChunk(chunk); status != StatusOk)
            return status;
    return StatusOk;
}

std::int32_t CompanionRegisterPatch::PatchChunk(const S37ChunkBuffer::Chunk& chunk) {
    const auto size = static_cast<std::uint32_t>(chunk.data.size());
    LogValue(LogS37, "RegisterMemoryPatch(Memory Address)", std::int32_t(chunk.address));
    LogValue(LogS37, "Payload size(RegisterMemoryPatch)", std::int32_t(size));
    if (const std::int32_t status =
            registers_.WriteRegisters(chunk.address, chunk.data.data(), size);
        status != StatusOk)
        return status;
    // Has the chunk's size, which keeps the std::equal below within both ranges, as it checks only
    // the first one's end.
    std::vector<BYTE> readBack(size);
    if (const std::int32_t status = registers_.ReadRegisters(chunk.address, readBack.data(), size);
        status != StatusOk)
        return status;
    return std::equal(readBack.begin(), readBack.end(), chunk.data.begin())
               ? StatusOk
               : StatusVerificationFailed;
}

} // namespace cxaudio
