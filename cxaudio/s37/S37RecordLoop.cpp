/*
 * Drives a pass over a patch: Run pulls lines into `line_` until the source ends or something
 * fails, and Take deals with a data record in full before the next line is read. A record is
 * stored in the image, searched for magic bytes and counted before the step sees it, so the totals
 * and the last records include one whose step then fails. Nothing is reset between runs, and the
 * step's Finish is not called here.
 */
#include "cxaudio/s37/S37RecordLoop.h"

#include "cxaudio/chip/EepromLayout.h"
#include "cxaudio/core/ClampTo32Bits.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/S37LineParser.h"

namespace cxaudio {
namespace {

// The chip takes a magic byte at these places for an EEPROM's start.
constexpr std::uint32_t magicAddressMask = 0x1F;
constexpr std::uint32_t magicAddressLowBits = 0x01;
constexpr std::uint32_t magicLayoutAddress = 32;

// The sum is formed in 64 bits before it is clamped, so 0xFFFFFFFF plus 1 stays 0xFFFFFFFF instead
// of wrapping to 0.
void addSaturating(std::uint32_t& total, std::uint64_t amount) {
    total = ClampTo32Bits(total + amount);
}

bool isMagicPlace(std::uint32_t address) {
    // Addresses 1, 33 and 65 pass the mask; 32 leaves 0 under it and needs its own test.
    return (address & magicAddressMask) == magicAddressLowBits || address == magicLayoutAddress;
}

} // namespace

S37RecordLoop::S37RecordLoop(std::uint32_t memoryType, PatchImage& image)
    : memoryType_(memoryType)
    , image_(image) {}

std::int32_t S37RecordLoop::Run(S37LineSource& source, S37RecordStep* step) {
    ran_ = true;
    for (;;) {
        switch (source.Next(line_)) {
        case S37LineSource::Read::End:
            return StatusOk;
        case S37LineSource::Read::Failed:
            LogMessage(LogS37 | LogError | LogRememberOsError, "ApplyPatch::fgets");
            return StatusFileReadError;
        case S37LineSource::Read::Line:
            // Set before the parse, so LastLine also shows a line that turns out invalid.
            lineRead_ = true;
            if (const std::int32_t status = Take(step); status != StatusOk)
                return status;
        }
    }
}

std::int32_t S37RecordLoop::Take(S37RecordStep* step) {
    switch (ParseS37Line(line_, incoming_)) {
    case S37LineKind::Invalid:
        return StatusInvalidPatchFile;
    case S37LineKind::EndRecord:
        addSaturating(totals_.endRecords, 1);
        return StatusOk;
    case S37LineKind::DataRecord:
        break;
    }
    // `newest_` starts at 1, so the first record goes to slot 0, the second to slot 1, and the
    // third replaces the older one in slot 0.
    newest_ = 1 - newest_;
    S37Record& record = records_[newest_];
    record = incoming_;
    Keep(record);
    CountMagicBytes(record);
    Count(record);
    return step ? step->Process(record) : StatusOk;
}

void S37RecordLoop::Keep(const S37Record& record) {
    for (std::uint32_t i = 0; i < record.dataLength; ++i)
        image_.Store(std::uint64_t{record.address} + i, record.data[i]);
}

void S37RecordLoop::CountMagicBytes(const S37Record& record) {
    if (memoryType_ != 0)
        return;
    // Four bytes at 0x1E reach up to 0x21, so the last two of them lie at magic places.
    for (std::uint32_t i = 0; i < record.dataLength; ++i) {
        const std::uint64_t address = std::uint64_t{record.address} + i;
        // Past 32 bits there is no place the chip could take it.
        if (address > UINT32_MAX || record.data[i] != validEepromMagic ||
            !isMagicPlace(static_cast<std::uint32_t>(address)))
            continue;
        addSaturating(totals_.magicBytes, 1);
        LogValue(LogS37 | LogWarning, "ApplyPatch(Magic byte [0x4C])",
                 static_cast<std::int32_t>(address));
    }
}

void S37RecordLoop::Count(const S37Record& record) {
    addSaturating(totals_.dataRecords, 1);
    addSaturating(totals_.dataBytes, record.dataLength);
    // A record without data writes nothing, so it raises no highest address.
    if (record.dataLength == 0)
        return;
    // Sixteen bytes at 0x100 end at 0x110, which makes 0x10F the highest address.
    const std::uint32_t highest = ClampTo32Bits(record.End() - 1);
    if (highest > totals_.highestAddress)
        totals_.highestAddress = highest;
}

const S37Record* S37RecordLoop::LastRecord() const {
    return totals_.dataRecords >= 1 ? &records_[newest_] : nullptr;
}

const S37Record* S37RecordLoop::RecordBeforeLast() const {
    return totals_.dataRecords >= 2 ? &records_[1 - newest_] : nullptr;
}

const S37Line* S37RecordLoop::LastLine() const {
    return lineRead_ ? &line_ : nullptr;
}

} // namespace cxaudio
