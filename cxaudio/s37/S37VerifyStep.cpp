/*
 * Reads a record's range back in one device access and sorts its bytes into matching, ignored and
 * mismatched ones. A mismatch does not fail Process, because a later record may still correct that
 * address; Finish gives the verdict from the count that is left. The first `listed_` entries of
 * the result's list are the ones in use, and Compare, Correct and List keep them in step with the
 * two mismatch counters.
 */
#include "cxaudio/s37/S37VerifyStep.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/ShouldSplitRecord.h"

#include <algorithm>

namespace cxaudio {
namespace {

constexpr std::uint32_t readBufferSize = 255;
static_assert(readBufferSize >= S37Record::maxData);

} // namespace

S37VerifyStep::S37VerifyStep(ICxAudioHidDev& device, std::uint32_t memoryType,
                             std::uint32_t options, const IgnoreRanges& ranges,
                             CxTransferResult& total, PatchProgress& progress)
    : S37DeviceStep(device, memoryType, options, ranges, total, progress) {
    // Set at construction, so it holds even for a pass that meets no data record.
    total_.verified = 1;
}

std::int32_t S37VerifyStep::Process(const S37Record& record) {
    if (!record.FitsAddressSpace())
        return StatusInvalidMemoryAddress;
    // A record without data has nothing to compare, and the chip takes no empty access.
    if (record.dataLength != 0) {
        BYTE buffer[readBufferSize] = {};
        CxTransferResult fresh;
        if (const std::int32_t status = device_.MemoryRead(
                memoryType_, 0, record.address, record.dataLength, buffer, readBufferSize, &fresh);
            status != StatusOk)
            return status;
        // Capped at the record's length, which keeps the subtraction below from wrapping. With 16
        // bytes asked for and 10 received, 6 count as mismatches and 10 are compared.
        const std::uint32_t received = std::min(fresh.transferredCount, record.dataLength);
        if (received < record.dataLength) {
            LogValue(LogS37 | LogError, "ApplyPatch(verification failed - number of bytes)",
                     static_cast<std::int32_t>(received));
            // What never arrived cannot have matched.
            total_.mismatchCount += record.dataLength - received;
            total_.secondMismatchCount += record.dataLength - received;
        }
        const bool protect = ShouldSplitRecord(options_, ranges_, record);
        for (std::uint32_t i = 0; i < received; ++i)
            Compare(record.address + i, record.data[i], buffer[i], protect);
        total_.transferredCount += received;
    }
    return progress_.Advance(record.dataLength, total_);
}

std::int32_t S37VerifyStep::Finish() {
    return total_.mismatchCount != 0 ? StatusVerificationFailed : StatusOk;
}

void S37VerifyStep::Compare(std::uint32_t address, std::uint8_t expected, std::uint8_t found,
                            bool protect) {
    if (found == expected) {
        Correct(address);
        return;
    }
    // A write pass with the same options and ranges leaves these bytes alone, so a difference here
    // is no failure.
    if (protect && ranges_.Touches(address, 1)) {
        LogFieldChange(LogS37, "ApplyPatch(verification failed - byte - ignored)", address,
                       expected, found);
        return;
    }
    LogFieldChange(LogS37 | LogError, "ApplyPatch(verification failed - byte)", address, expected,
                   found);
    ++total_.mismatchCount;
    ++total_.secondMismatchCount;
    List(address, expected, found);
}

void S37VerifyStep::Correct(std::uint32_t address) {
    CxVerifiedByte* const listed = total_.verifiedBytes;
    CxVerifiedByte* const end = listed + listed_;
    // Two records may cover one address. If the first wants 0x12, the second 0x34 and the device
    // holds 0x34, the first lists a mismatch and the second takes it back here.
    CxVerifiedByte* const entry = std::find_if(
        listed, end, [address](const CxVerifiedByte& byte) { return byte.address == address; });
    if (entry == end)
        return;
    LogValue(LogS37, "ApplyPatch(corrected - byte)", static_cast<std::int32_t>(address));
    // The later entries move down one place and the freed last one is cleared, so the entries in
    // use stay together at the front.
    std::copy(entry + 1, end, entry);
    *(end - 1) = CxVerifiedByte{};
    --listed_;
    --total_.mismatchCount;
    --total_.secondMismatchCount;
}

void S37VerifyStep::List(std::uint32_t address, std::uint8_t expected, std::uint8_t found) {
    // With the list full, the mismatch stays in the counters without an entry.
    if (listed_ == CxTransferResult::chunkBytes)
        return;
    CxVerifiedByte& entry = total_.verifiedBytes[listed_++];
    entry.mismatch = 1;
    entry.address = address;
    entry.written = expected;
    entry.readBack = found;
}

} // namespace cxaudio
