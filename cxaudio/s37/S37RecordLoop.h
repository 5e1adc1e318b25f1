#pragma once

// The record loop of ApplyPatch: reads each line of a source, counts what it holds, keeps the
// data in the patch image and hands each data record to the step of the pass, until the source
// ends or a line, a read or the step fails.

#include "cxaudio/s37/PatchImage.h"
#include "cxaudio/s37/S37Line.h"
#include "cxaudio/s37/S37LineSource.h"
#include "cxaudio/s37/S37Record.h"
#include "cxaudio/s37/S37RecordStep.h"

#include <cstdint>

namespace cxaudio {

class S37RecordLoop {
public:
    // Counts never wrap: each stops at its largest value.
    struct Totals {
        std::uint32_t dataRecords = 0;
        std::uint32_t endRecords = 0;
        std::uint32_t dataBytes = 0;
        // Of any data byte; 0xFFFFFFFF when a record runs past 32 bits.
        std::uint32_t highestAddress = 0;
        // Magic bytes where the chip would take them as an EEPROM's (memory type 0 only).
        std::uint32_t magicBytes = 0;
    };

    S37RecordLoop(std::uint32_t memoryType, PatchImage& image);

    // `step` may be null: the information pass only reads.
    std::int32_t Run(S37LineSource& source, S37RecordStep* step);

    // Whether Run was called: a source that could not be opened never reaches the loop.
    bool Ran() const { return ran_; }
    const Totals& Counted() const { return totals_; }
    // Null until a data record (two of them) has been read.
    const S37Record* LastRecord() const;
    const S37Record* RecordBeforeLast() const;
    // Null before the first line; as read, possibly cut.
    const S37Line* LastLine() const;

private:
    std::int32_t Take(S37RecordStep* step);
    void Keep(const S37Record& record);
    void CountMagicBytes(const S37Record& record);
    void Count(const S37Record& record);

    const std::uint32_t memoryType_;
    PatchImage& image_;
    Totals totals_;
    S37Line line_;
    bool ran_ = false;
    bool lineRead_ = false;
    // Read apart, so that a line that turns out invalid leaves the last two records whole.
    S37Record incoming_;
    // The last two data records, alternating; `newest_` is the last one.
    S37Record records_[2];
    std::uint32_t newest_ = 1;
};

} // namespace cxaudio
