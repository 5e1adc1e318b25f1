/*
 * Sends a record to the device in one write, or byte by byte when it touches a protected range.
 * Both ways go through Write, which adds the device's result to the pass's totals and, in a
 * verifying pass, turns a mismatch into a failure at once. The first failure ends the record and
 * is returned to the record loop.
 */
#include "cxaudio/s37/S37WriteStep.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "cxaudio/s37/ShouldSplitRecord.h"

#include <algorithm>
#include <iterator>

namespace cxaudio {
namespace {

// Counts add up over the pass; the last chunk's details are those of the latest write.
void accumulate(CxTransferResult& total, const CxTransferResult& fresh) {
    total.direction = fresh.direction;
    total.memoryType = fresh.memoryType;
    total.requestedCount += fresh.requestedCount;
    total.transferredCount += fresh.transferredCount;
    total.mismatchCount += fresh.mismatchCount;
    total.secondMismatchCount += fresh.secondMismatchCount;
    // Once one write has been verified, the flag stays set for the pass.
    total.verified |= fresh.verified;
    total.lastChunkCount = fresh.lastChunkCount;
    total.firstAddress = fresh.firstAddress;
    total.lastAddress = fresh.lastAddress;
    std::copy(std::begin(fresh.lastChunkData), std::end(fresh.lastChunkData), total.lastChunkData);
    // The list is replaced, not extended: after two writes it shows the second one's bytes, while
    // the counters hold the sum of both.
    std::copy(std::begin(fresh.verifiedBytes), std::end(fresh.verifiedBytes), total.verifiedBytes);
}

} // namespace

std::int32_t S37WriteStep::Process(const S37Record& record) {
    if (!record.FitsAddressSpace())
        return StatusInvalidMemoryAddress;
    // A record without data has nothing to write, and the chip takes no empty access.
    if (record.dataLength != 0) {
        const std::int32_t status = ShouldSplitRecord(options_, ranges_, record)
                                        ? WriteByteByByte(record)
                                        : Write(record.address, record.data, record.dataLength);
        if (status != StatusOk)
            return status;
    }
    // Progress moves by the whole record, skipped protected bytes included, and is also reported
    // for an empty record.
    return progress_.Advance(record.dataLength, total_);
}

std::int32_t S37WriteStep::WriteByteByByte(const S37Record& record) {
    // With four bytes at 0x10 and only 0x12 protected, 0x10, 0x11 and 0x13 are written, each in
    // its own access.
    for (std::uint32_t i = 0; i < record.dataLength; ++i) {
        const std::uint32_t address = record.address + i;
        if (ranges_.Touches(address, 1)) {
            LogValue(LogS37, "ApplyPatch(ignoring)", static_cast<std::int32_t>(address));
            continue;
        }
        if (const std::int32_t status = Write(address, &record.data[i], 1); status != StatusOk)
            return status;
    }
    return StatusOk;
}

std::int32_t S37WriteStep::Write(std::uint32_t address, const std::uint8_t* data,
                                 std::uint32_t count) {
    const bool verify = options_ & PatchVerify;
    BYTE bytes[S37Record::maxData];
    // The device gets a copy, so the caller's record stays as parsed. `count` is 1 or the record's
    // length, so it fits the buffer.
    std::copy_n(data, count, bytes);
    CxTransferResult fresh;
    const std::int32_t status = device_.MemoryWrite(memoryType_, verify ? memoryAccessVerify : 0,
                                                    address, count, bytes, count, &fresh);
    // Added before the status is looked at, so the totals also include what a failed write
    // reported.
    accumulate(total_, fresh);
    if (status != StatusOk)
        return status;
    return verify && fresh.mismatchCount != 0 ? StatusVerificationFailed : StatusOk;
}

} // namespace cxaudio
