/*
 * Moves a range of chip memory in chunks of at most the layout's maxPayload bytes. Access checks
 * the request, takes the transport lock and runs Transfer, whose loop builds each chunk, hands it
 * to TransferChunk for the exchange of reports, and then updates the transfer record. That record
 * is also the loop's state: its transferred and remaining counts decide the next address and the
 * end. After each chunk the callback sees the record and can stop the transfer.
 */
#include "cxaudio/device/MemoryTransfer.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/DeclaredRecord.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/device/DeviceCallbacks.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "cxaudio/transport/ReportTransport.h"

#include <algorithm>

namespace cxaudio {
namespace {

// Check refuses greater values, so this has to remain the highest direction that Transfer can
// handle.
constexpr std::uint32_t lastDirection = AccessWrite;

// Compares what was sent with the payload of the chip's answer. Details are kept for the first
// chunkBytes bytes of a chunk and are overwritten by the next chunk, while the mismatch counts
// cover every byte and add up over the whole transfer. A mismatch does not fail the transfer; the
// caller has to look at the counts.
void recordVerification(const CxMemoryLayout& layout, const MemoryChunk& chunk,
                        const MemoryReport& answer, CxTransferResult& record) {
    for (std::uint32_t i = 0; i < chunk.count; ++i) {
        const std::uint8_t written = chunk.data[i];
        const std::uint8_t readBack = answer[layout.inputPayloadOffset + i];
        const bool mismatch = written != readBack;
        if (i < CxTransferResult::chunkBytes)
            record.verifiedBytes[i] = {mismatch, chunk.address + i, written, readBack, {}};
        record.mismatchCount += mismatch;
        record.secondMismatchCount += mismatch;
    }
    record.verified = 1;
}

// Advances the counts that Transfer's loop runs on. The chunk must hold at least one byte, which
// TransferChunk has checked by then; a chunk of 32 at 0x100 gives 0x11F as its last address.
void recordChunk(const MemoryChunk& chunk, const std::uint8_t* data, CxTransferResult& record) {
    record.transferredCount += chunk.count;
    record.remainingCount -= chunk.count;
    record.lastChunkCount = chunk.count;
    record.firstAddress = chunk.address;
    record.lastAddress = chunk.address + chunk.count - 1;
    std::copy_n(data, std::min<std::size_t>(chunk.count, CxTransferResult::chunkBytes),
                record.lastChunkData);
}

} // namespace

// Family and layouts are copied, so changes made through Family() and Layout() affect this object
// and not the family's table. Without a table the layouts stay zeroed and hasFrames_ keeps Check
// from using them.
MemoryTransfer::MemoryTransfer(const CxChipFamily& family, ReportTransport& transport,
                               const DeviceCallbacks& callbacks)
    : family_(family)
    , hasFrames_(family.memoryLayout != nullptr)
    , transport_(transport)
    , callbacks_(callbacks) {
    if (hasFrames_)
        std::copy_n(family.memoryLayout, memoryTypeCount, layouts_);
}

// The memory type is not checked here, so the caller must pass one below memoryTypeCount.
std::uint32_t MemoryTransfer::HighestAddress(std::uint32_t memoryType) const {
    return hasFrames_ ? layouts_[memoryType].highestAddress : 0;
}

bool MemoryTransfer::IsWritable(std::uint32_t memoryType) const {
    return ChipFamilyOfType(family_.deviceType) && hasFrames_ && memoryType < memoryTypeCount &&
           (layouts_[memoryType].accessBits & MemoryWritable);
}

// The order matters: the memory type is checked before it indexes the layouts, and a count of zero
// is refused before the end address is computed from count - 1.
std::int32_t MemoryTransfer::Check(std::uint32_t direction, std::uint32_t memoryType,
                                   std::uint32_t address, std::uint32_t count, const BYTE* buffer,
                                   std::uint32_t bufferSize) const {
    if (!ChipFamilyOfType(family_.deviceType))
        return StatusInvalidDeviceType;
    if (!hasFrames_ || direction > lastDirection)
        return StatusInvalidOperation;
    if (memoryType >= memoryTypeCount)
        return StatusInvalidMemoryType;
    const CxMemoryLayout& layout = layouts_[memoryType];
    const std::uint32_t needed = direction == AccessRead ? MemoryReadable : MemoryWritable;
    if (!(layout.accessBits & needed))
        return StatusInvalidMemoryAccess;
    // The start has limits of its own, apart from the end of the memory that the range check below
    // uses.
    if (address < layout.lowestStartAddress || address > layout.highestStartAddress)
        return StatusInvalidMemoryAddress;
    if (count == 0)
        return StatusInvalidMemoryAccess;
    // Computed in 64 bits so the sum cannot wrap: address 0xFFFFFFFF with a count of 2 ends at
    // 0x100000000 and is refused, where 32 bits would give 0.
    if (std::uint64_t{address} + count - 1 > layout.highestAddress)
        return StatusInvalidMemoryAddress;
    if (!buffer)
        return StatusNullBuffer;
    if (bufferSize == 0)
        return StatusZeroBufferSize;
    return StatusOk;
}

std::int32_t MemoryTransfer::Access(std::uint32_t direction, std::uint32_t memoryType,
                                    std::uint32_t options, std::uint32_t address,
                                    std::uint32_t count, BYTE* buffer, std::uint32_t bufferSize,
                                    CxTransferResult* result) {
    // A refused request returns before the lock is taken and leaves the caller's result untouched.
    const std::int32_t invalid = Check(direction, memoryType, address, count, buffer, bufferSize);
    if (invalid != StatusOk)
        return invalid;
    const std::int32_t locked = transport_.Lock();
    if (locked != StatusOk)
        return locked;
    CxTransferResult record;
    std::int32_t status =
        Transfer(direction, memoryType, options, address, count, buffer, bufferSize, record);
    // Runs whatever Transfer returned, since the lock is held at this point. An unlock error is
    // reported only if the transfer itself succeeded, so it does not hide the first failure.
    const std::int32_t unlocked = transport_.Unlock();
    if (status == StatusOk)
        status = unlocked;
    // The result is filled in after a failed or aborted transfer too, so the caller can see how
    // far it came. The addresses, which recordChunk set for the last chunk, are widened to the
    // whole range moved.
    if (result) {
        record.firstAddress = address;
        record.lastAddress = address + record.transferredCount - 1;
        CopyToDeclaredSize(record, result);
    }
    return status;
}

std::int32_t MemoryTransfer::Transfer(std::uint32_t direction, std::uint32_t memoryType,
                                      std::uint32_t options, std::uint32_t address,
                                      std::uint32_t count, BYTE* buffer, std::uint32_t bufferSize,
                                      CxTransferResult& record) {
    const CxMemoryLayout& layout = layouts_[memoryType];
    // A read is cut to what the buffer holds and still succeeds: 100 bytes asked with a buffer of
    // 64 gives a requestedCount of 64. A write keeps its full count.
    if (direction == AccessRead)
        count = std::min(count, bufferSize);
    record.direction = direction;
    record.memoryType = memoryType;
    record.requestedCount = count;
    record.remainingCount = count;
    const bool verify = direction == AccessWrite && (options & memoryAccessVerify);
    // With a maxPayload of 32, a count of 100 goes out as chunks of 32, 32, 32 and 4. A maxPayload
    // of 0 would make an empty chunk, which TransferChunk refuses, so the loop cannot spin without
    // progress.
    while (record.remainingCount > 0) {
        const std::uint32_t done = record.transferredCount;
        MemoryChunk chunk{direction,
                          memoryType,
                          options,
                          address + done,
                          std::min<std::uint32_t>(record.remainingCount, layout.maxPayload),
                          nullptr};
        std::uint8_t data[memoryReportSize] = {};
        // A short buffer repeats over a longer range.
        for (std::uint32_t i = 0; direction == AccessWrite && i < chunk.count; ++i)
            data[i] = buffer[(done + i) % bufferSize];
        chunk.data = data;
        MemoryReport answer{};
        const std::int32_t status = TransferChunk(layout, chunk, verify, answer);
        if (status != StatusOk)
            return status;
        // The bytes read also go into data, so that recordChunk finds the chunk's content in the
        // same place for both directions.
        if (direction == AccessRead) {
            std::copy_n(answer.begin() + layout.inputPayloadOffset, chunk.count, data);
            std::copy_n(data, chunk.count, buffer + done);
        }
        if (verify)
            recordVerification(layout, chunk, answer, record);
        recordChunk(chunk, data, record);
        // The chunk is already recorded and, for a write, already sent; stopping undoes nothing. A
        // non-zero answer after the last chunk gives StatusAborted as well.
        if (callbacks_.ReportTransfer(record) != 0)
            return StatusAborted;
    }
    return StatusOk;
}

// A read sends a request and takes the answer. A plain write ends after sending unless the family
// answers writes. A verified write uses that answer if there is one, and otherwise sends a read
// request for the bytes just written.
std::int32_t MemoryTransfer::TransferChunk(const CxMemoryLayout& layout, const MemoryChunk& chunk,
                                           bool verify, MemoryReport& answer) {
    const CxHidInterface& main = transport_.Main();
    // Report lengths come from the device's interface and are capped to the size of the local
    // report buffers.
    const DWORD outputLength = std::min<DWORD>(main.outputReportLength, memoryReportSize);
    const DWORD inputLength = std::min<DWORD>(main.inputReportLength, memoryReportSize);
    if (chunk.count == 0 ||
        !MemoryChunkFits(family_, layout, chunk.count, outputLength, inputLength))
        return StatusInvalidConfiguration;
    MemoryReport report = BuildMemoryReport(family_, layout, chunk);
    const bool write = chunk.direction == AccessWrite;
    DWORD written = 0;
    std::int32_t status =
        transport_.Write(report.data(), outputLength,
                         write ? layout.writePauseMs : layout.readRequestPauseMs, &written);
    if (status != StatusOk)
        return status;
    const bool answersWrites = (family_.familyFlags & FamilyAnswersWrites) != 0;
    if (verify && !answersWrites) {
        // Reuses the report that was just sent, so it must come after the write has succeeded.
        TurnIntoReadRequest(family_, layout, chunk.count, report);
        status = transport_.Write(report.data(), outputLength, layout.readRequestPauseMs, &written);
        if (status != StatusOk)
            return status;
    }
    // For a family that answers writes, the answer is fetched even when nobody verifies it, so it
    // is not left waiting for a later read.
    if (write && !verify && !answersWrites)
        return StatusOk;
    DWORD received = 0;
    status = transport_.Read(0, layout.inputReportId, answer.data(), inputLength, &received);
    // A short answer would leave part of the payload at the zeros it was initialised with. With a
    // payload offset of 4 and a chunk of 32, at least 36 bytes must arrive.
    if (status == StatusOk && received < layout.inputPayloadOffset + chunk.count)
        return StatusDeviceReadError;
    return status;
}

} // namespace cxaudio
