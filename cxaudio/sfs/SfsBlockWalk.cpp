/*
 * Steps through a range of blocks and hands each stop to functions the caller supplies. Run reads
 * a block's start through the first, gets the step from StepOver, checks it against the end and
 * only then calls the second, so a visitor never sees a structure that overruns the range.
 */
#include "cxaudio/sfs/SfsBlockWalk.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"

#include <algorithm>

namespace cxaudio {

SfsBlockWalk::SfsBlockWalk(std::uint32_t first, std::uint32_t end, bool partialImage)
    : first_(first)
    , end_(end)
    , partialImage_(partialImage) {}

std::int32_t SfsBlockWalk::Run(const ReadStart& read, const Visit& visit,
                               const char* overrunText) const {
    for (std::uint32_t position = first_; position < end_;) {
        Start start;
        if (const std::int32_t status = read(position, start); status != StatusOk)
            return status;
        const std::uint32_t step = StepOver(start);
        // Compared as a difference, which cannot wrap because position is below end_: at block 90
        // of 100 a length of 10 passes and 11 fails.
        if (step > end_ - position) {
            LogValue(LogSfsFault, overrunText, start.length);
            return StatusInvalidFirmwareImage;
        }
        if (!visit(position, start, step))
            return StatusOk;
        position += step;
    }
    return StatusOk;
}

std::uint32_t SfsBlockWalk::StepOver(const Start& start) const {
    switch (start.tag) {
    case SfsTagEncapsulation:
    case SfsTagEnd:
        return 1;
    case SfsTagPadding:
        // A PADDING of length 200 moves 1 block in a partial image and 200 otherwise.
        return partialImage_ ? 1 : std::max<std::uint32_t>(start.length, 1);
    case SfsTagTemporaryHeader:
    case SfsTagRenoTemporaryHeader:
    case SfsTagOtherHeader:
    case SfsTagNewFileHeader:
    case SfsTagHeader:
    case SfsTagFile:
    case SfsTagChunk:
    case SfsTagImage:
    case SfsTagBoot:
        // A length of 0 would never move on.
        return std::max<std::uint32_t>(start.length, 1);
    default:
        return 1;
    }
}

} // namespace cxaudio
